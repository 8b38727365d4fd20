#pragma once

#include <QPoint>
#include <QString>

#include <memory>

// Real input through the X server (the XTEST extension, loaded at run time so that nothing needs its
// headers): the pointer moves and clicks and the keys are pressed as if by a user, so the events
// reach the program's window the way a person's would.
class XInput {
public:
    // Null when the X libraries or the display cannot be opened.
    static std::unique_ptr<XInput> open();
    ~XInput();

    void click(QPoint global);
    // Types text (printable ASCII; '\n' presses Return), with Shift where the layout needs it.
    // False when a character has no key.
    bool type(const QString& text);

private:
    struct Api;
    XInput(std::unique_ptr<Api> api, void* display);
    bool key(unsigned long keysym);

    std::unique_ptr<Api> _api;
    void* _display;
};
