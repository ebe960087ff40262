#pragma once
// What the operator is told of this system's own ways: where the example
// settings come from, how help is asked for, where the manual is.

#include <string_view>

namespace fragbok {

/// After "no fragbok.cfg in FOLDER; ": where the example settings are and
/// how they get into the folder.
std::string_view ExampleSettingsAdvice();

/// This system's own way of asking a program for help besides -h and
/// --help ("/?" on Windows); empty where there is none.
std::string_view SystemHelpArgument();

/// The end of the usage text: the example settings, the manual, and the
/// folder named as this system names folders.
std::string_view UsageEnd();

}  // namespace fragbok
