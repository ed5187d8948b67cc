#pragma once
// The names of recordings in the recordings folder. Two recordings made
// within one second have the same time stamp: the second one must not
// overwrite the first or be refused because its name is taken.
#include <functional>
#include <string>

// `name` itself when it is not taken; otherwise the first of name with "_2",
// "_3", ... before its extension (the last dot after the last path
// delimiter) that is not taken.
std::string free_file_name(const std::string& name, const std::function<bool(const std::string&)>& taken);
