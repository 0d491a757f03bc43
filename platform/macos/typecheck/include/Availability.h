// The SDK's version, in the form Apple's headers give it. These declarations follow the oldest
// SDK the project supports, macOS 13; a declaration that came with a newer SDK is behind
// `__MAC_OS_X_VERSION_MAX_ALLOWED`, so the backend must guard its use the same way to build with
// either SDK. LY_DECLARED_SDK picks the SDK the declarations stand for (the check runs both).
#pragma once

#ifndef LY_DECLARED_SDK
#define LY_DECLARED_SDK 130000
#endif

#define __MAC_13_0 130000
#if LY_DECLARED_SDK >= 140000
#define __MAC_14_0 140000
#endif

#define __MAC_OS_X_VERSION_MAX_ALLOWED LY_DECLARED_SDK
