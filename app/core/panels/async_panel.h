#pragma once

#include "core/state/async_value.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QVBoxLayout;

namespace kelbrook {

class ErrorState;

// The part of AsyncPanel that does not depend on the value's type: which of the four views is shown.
class AsyncPanelBase : public QWidget {
    Q_OBJECT

public:
    enum class Mode { loading, error, empty, content };

    Mode mode() const { return _mode; }
    // The view made by the builder while the content is shown, otherwise null.
    QWidget* content() const { return _mode == Mode::content ? _shown.data() : nullptr; }

    // What a failure reads on screen: an ApiException's own message, and for anything else
    // "The shop could not be reached.".
    static QString errorMessage(const std::exception_ptr& error);

protected:
    explicit AsyncPanelBase(QWidget* parent);

    void showSpinner();
    void showError(const QString& message);
    void showEmpty();
    // Shows content (taking ownership) in place of whatever was shown; null shows nothing.
    void showContent(QWidget* content);
    // Runs the current onRetry of the panel.
    virtual void retry() = 0;

private:
    void replaceShown(QWidget* widget, Mode mode, Qt::Alignment alignment);

    QVBoxLayout* _layout;
    QPointer<QWidget> _shown;
    Mode _mode = Mode::loading;
};

// Shows an asynchronous value: the busy spinner ("loading") on a first load or a reload, the error
// with "Retry" when the value holds an error (also the earlier one during a refresh), "Nothing here
// yet." when isEmpty says the data has nothing to show, and otherwise what builder makes of the data.
// During a refresh (an invalidation of a provider that had a result) the earlier result stays.
//
// The panel keeps no state of its own: a screen makes it once and hands it each new value from its
// _render(), which re-renders it.
//
//     _panel = new AsyncPanel<ShopList>(value, [this] { invalidateList(); },
//                                       [](const ShopList& l) { return l.records.empty(); },
//                                       [this](const ShopList& l) { return makeList(l); });
//     ...
//     _panel->setValue(_scope.watch(listProvider(path)));   // in _render()
//
// The builder runs when the data to show differs from the data it last built from (the same held
// data never differs; other data is compared with == when the type has it, and otherwise always
// differs), or when setFields gives new fields. Each view takes
// only the height of its content and is centred across the width; with content shown, the panel
// grows as the content's own size policy says.
template <class T>
class AsyncPanel : public AsyncPanelBase {
public:
    using Builder = std::function<QWidget*(const T&)>;
    using IsEmpty = std::function<bool(const T&)>;
    // A builder that keeps the data it shows (a long list, say) instead of copying it.
    using SharedBuilder = std::function<QWidget*(std::shared_ptr<const T>)>;

    AsyncPanel(AsyncValue<T> value, std::function<void()> onRetry, IsEmpty isEmpty, Builder builder,
               QWidget* parent = nullptr)
        : AsyncPanelBase(parent), _value(std::move(value)), _onRetry(std::move(onRetry)), _isEmpty(std::move(isEmpty)),
          _builder(std::move(builder))
    {
        render(true);
    }

    AsyncPanel(AsyncValue<T> value, std::function<void()> onRetry, IsEmpty isEmpty, SharedBuilder builder,
               QWidget* parent = nullptr)
        : AsyncPanelBase(parent), _value(std::move(value)), _onRetry(std::move(onRetry)), _isEmpty(std::move(isEmpty)),
          _sharedBuilder(std::move(builder))
    {
        render(true);
    }

    // Re-renders with a new value and the same actions.
    void setValue(AsyncValue<T> value)
    {
        _value = std::move(value);
        render(false);
    }

    // Re-renders with all new fields; the content is built afresh when data is shown.
    void setFields(AsyncValue<T> value, std::function<void()> onRetry, IsEmpty isEmpty, Builder builder)
    {
        _value = std::move(value);
        _onRetry = std::move(onRetry);
        _isEmpty = std::move(isEmpty);
        _builder = std::move(builder);
        _sharedBuilder = nullptr;
        render(true);
    }

    const AsyncValue<T>& value() const { return _value; }

protected:
    void retry() override
    {
        auto action = _onRetry; // the action may re-render or destroy this panel
        if (action)
            action();
    }

private:
    static bool same(const T& a, const T& b)
    {
        if constexpr (std::equality_comparable<T>)
            return a == b;
        else
            return false;
    }

    void render(bool rebuild)
    {
        if (_value.showsSpinner() || (!_value.hasError() && !_value.hasValue())) {
            _built.reset();
            showSpinner();
            return;
        }
        if (_value.hasError()) {
            _built.reset();
            showError(errorMessage(_value.error()));
            return;
        }
        const T& data = _value.value();
        try {
            if (_isEmpty && _isEmpty(data)) {
                _built.reset();
                showEmpty();
                return;
            }
            if (!rebuild && mode() == Mode::content && _built
                && (_built == _value.sharedValue() || same(*_built, data)))
                return;
            _built.reset();
            if (_sharedBuilder)
                showContent(_sharedBuilder(_value.sharedValue()));
            else
                showContent(_builder ? _builder(data) : nullptr);
            _built = _value.sharedValue();
        } catch (...) {
            // A failure in the screen's own code reads as any other failure.
            _built.reset();
            showError(errorMessage(std::current_exception()));
        }
    }

    AsyncValue<T> _value;
    std::function<void()> _onRetry;
    IsEmpty _isEmpty;
    Builder _builder;
    SharedBuilder _sharedBuilder;
    std::shared_ptr<const T> _built; // the data the shown content was built from
};

} // namespace kelbrook
