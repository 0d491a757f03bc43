// X11 has no permission for observing and posting input: any client of the display may, so the
// agent is always trusted, may listen and post, and the prompts have nothing to show. Secure
// input is a Mac's: it is never on here.
#pragma once

#include "platform/platform.h"

namespace lumart::x11 {

class AlwaysTrusted final : public Trust {
public:
    bool isProcessTrusted() override { return true; }
    bool isProcessTrustedWithOptions(bool) override { return true; }
    bool mayListenToEvents(bool) override { return true; }
    bool mayPostEvents(bool) override { return true; }
    bool isSecureInputOn() override { return false; }
};

}  // namespace lumart::x11
