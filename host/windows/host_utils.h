// Console, command line and text conversion for the program's start.
#ifndef KELBROOK_HOST_HOST_UTILS_H
#define KELBROOK_HOST_HOST_UTILS_H

#include <string>
#include <vector>

// Opens a new console and points standard output and standard error at it.
void OpenDebugConsole();

// The program's command-line arguments as UTF-8 texts, the program's own name left out.
std::vector<std::string> CollectArguments();

// The same for a given command line, split by the Windows rules.
std::vector<std::string> CollectArguments(const wchar_t* commandLine);

// UTF-16 text to UTF-8 text; empty for no text and for text that is not valid UTF-16.
std::string WideToUtf8(const wchar_t* text);

#endif
