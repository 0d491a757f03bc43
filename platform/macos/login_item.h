// Start at login, as the bundle's binary offers it on the command line: the agent registers
// itself as the user's login item through ServiceManagement's main-app service (macOS 13 on),
// only when the user asks, and never from the menu. Plain C++: what the command line asks, and
// what is said of each state and outcome; login_item.mm speaks to the system. Main thread, before
// the agent starts.
//
//   "Lumart Yön.app/Contents/MacOS/Lumart Yön" --start-at-login on|off|status
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumart::macos {

inline constexpr std::string_view kStartAtLoginOption = "--start-at-login";

enum class LoginItemRequest { on, off, status };

// What the arguments ask of the login item: nothing (the agent starts), a request, or a use of
// the option without one of its three values. Every other argument is left alone, as the agent
// always has: Launch Services and Xcode pass arguments of their own.
struct LoginItemCommand {
    std::optional<LoginItemRequest> request;
    bool wrong = false;
    friend bool operator==(const LoginItemCommand&, const LoginItemCommand&) = default;
};

inline LoginItemCommand loginItemCommand(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != kStartAtLoginOption) continue;
        const std::string value = i + 1 < arguments.size() ? arguments[i + 1] : std::string();
        if (value == "on") return {LoginItemRequest::on, false};
        if (value == "off") return {LoginItemRequest::off, false};
        if (value == "status") return {LoginItemRequest::status, false};
        return {std::nullopt, true};
    }
    return {};
}

// SMAppServiceStatus, as the service reports it.
enum class LoginItemStatus : std::int64_t {
    notRegistered = 0,
    enabled = 1,
    requiresApproval = 2,
    notFound = 3,
};

// The line the command prints for the state the service is in afterwards; a status the system
// did not have when this was written is said by its number.
inline std::string loginItemStatusLine(std::int64_t status) {
    switch (static_cast<LoginItemStatus>(status)) {
        case LoginItemStatus::notRegistered:
            return "Lumart Yön oturum açılışında başlamıyor.";
        case LoginItemStatus::enabled:
            return "Lumart Yön oturum açılışında başlıyor.";
        case LoginItemStatus::requiresApproval:
            return "Lumart Yön oturum açılışında başlamak için onay bekliyor: Sistem Ayarları → "
                   "Genel → Giriş Öğeleri bölümünde Lumart Yön'ü açın.";
        case LoginItemStatus::notFound:
            return "Lumart Yön giriş öğesi olarak bulunamadı; uygulamayı Uygulamalar klasörüne "
                   "taşıyıp tekrar deneyin.";
    }
    return "Giriş öğesinin durumu bilinmiyor (" + std::to_string(status) + ").";
}

// Said when the option comes without one of its values.
inline std::string loginItemUsage(std::string_view program) {
    return "Kullanım: " + std::string(program) + " " + std::string(kStartAtLoginOption) +
           " on|off|status";
}

// Said when the system refuses to register or unregister, with its own reason.
inline std::string loginItemFailureLine(LoginItemRequest request, std::string_view reason) {
    const std::string what = request == LoginItemRequest::on
                                 ? "Oturum açılışında başlatma açılamadı"
                                 : "Oturum açılışında başlatma kapatılamadı";
    return reason.empty() ? what : what + ": " + std::string(reason);
}

// Said on a system without the service (older than macOS 13).
inline constexpr std::string_view kLoginItemUnavailableLine =
    "Oturum açılışında başlatma macOS 13 veya sonrasını gerektirir.";

// The command's exit status: 0 done (or the state said), 1 refused by the system, 2 wrong use.
inline constexpr int kLoginItemDone = 0;
inline constexpr int kLoginItemRefused = 1;
inline constexpr int kLoginItemWrongUse = 2;

// Runs the request against the system, says the outcome on standard output (a refusal and a
// wrong use on standard error) and gives the exit status.
int runLoginItemCommand(LoginItemRequest request);

}  // namespace lumart::macos
