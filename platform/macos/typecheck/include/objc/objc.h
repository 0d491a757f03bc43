// The Objective-C basics on Apple silicon: BOOL is the C++ bool there, YES and NO are the
// literal keywords (so @YES boxes), nil is the null pointer.
#pragma once

typedef bool BOOL;

#define YES __objc_yes
#define NO __objc_no

#ifndef nil
#define nil nullptr
#endif
#ifndef Nil
#define Nil nullptr
#endif
