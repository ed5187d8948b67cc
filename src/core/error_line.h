#pragma once
// One line naming an error: its type, ": " and its message.
#include <exception>
#include <string>

std::string error_line(const std::exception& e);

// Writes error_line(e) and a line break to standard output: where errors go
// that the program neither logs nor shows, such as a failed program start.
void print_error_line(const std::exception& e);
