// kelbrook_rental for Linux: starts the UI engine with the application library from the folder
// "data" beside the program and shows its view until the window is closed.

#include "launcher.h"

int main(int argc, char** argv)
{
    LaunchOptions options;
    for (int i = 1; i < argc; ++i)
        options.arguments.emplace_back(argv[i]);
    return runLauncher(options);
}
