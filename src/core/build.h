#pragma once

// The program is delivered twice from one source. Where the two deliverables
// behave differently, the difference is data or a function of this value, so
// that both variants can be checked on either machine.
enum class Build { Windows, Linux };

inline constexpr Build this_build = ORVANTA_BUILD_IS_WINDOWS ? Build::Windows : Build::Linux;
