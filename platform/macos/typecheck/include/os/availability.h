// Availability attributes, in the form clang checks with -Wunguarded-availability.
#pragma once

#include <Availability.h>

#define LY_MACOS_INTRODUCED(version) __attribute__((availability(macos, introduced = version)))
#define LY_MACOS_DEPRECATED(introducedIn, deprecatedIn)                                            \
    __attribute__((availability(macos, introduced = introducedIn, deprecated = deprecatedIn)))
