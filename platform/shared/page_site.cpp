#include "platform/shared/page_site.h"

#include <array>
#include <cctype>

namespace lumart {

namespace {

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool schemeCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<std::string> siteOfAddress(std::string_view address) {
    const auto colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    for (const char c : address.substr(0, colon)) {
        if (!schemeCharacter(c)) return std::nullopt;
    }
    const std::string scheme = lowerAscii(address.substr(0, colon));
    std::string_view rest = address.substr(colon + 1);
    if (!rest.starts_with("//")) return std::nullopt;
    rest.remove_prefix(2);
    if (scheme == "file") {
        // file://host/path: the folder of the path is what stays the same across a comic's
        // pages kept on the disk.
        const auto path = rest.find('/');
        if (path == std::string_view::npos) return std::nullopt;
        std::string_view folder = rest.substr(path);
        folder = folder.substr(0, folder.find_first_of("?#"));
        folder = folder.substr(0, folder.rfind('/') + 1);
        return std::string(folder);
    }
    if (scheme != "http" && scheme != "https") return std::nullopt;
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    if (host.starts_with('[')) {
        // An IPv6 address keeps its brackets; the port follows them.
        const auto close = host.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = host.substr(0, close + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    while (host.ends_with('.'))
        host.remove_suffix(1);
    std::string site = lowerAscii(host);
    if (site.starts_with("www.")) site.erase(0, 4);
    if (site.empty()) return std::nullopt;
    return site;
}

std::optional<std::string> siteOfTitle(std::string_view title,
                                       std::initializer_list<std::string_view> suffixes) {
    bool browsers = false;
    for (const std::string_view suffix : suffixes) {
        if (title.ends_with(suffix)) {
            title.remove_suffix(suffix.size());
            browsers = true;
            break;
        }
    }
    if (!browsers) return std::nullopt;
    static constexpr std::array<std::string_view, 5> kSeparators = {" - ", " – ", " — ", " | ",
                                                                    " · "};
    std::size_t last = std::string_view::npos;
    std::size_t length = 0;
    for (const std::string_view separator : kSeparators) {
        const auto at = title.rfind(separator);
        if (at != std::string_view::npos && (last == std::string_view::npos || at > last)) {
            last = at;
            length = separator.size();
        }
    }
    // A title that is just a separator's second half ("- Chromium" after an empty page title)
    // has nothing before it: its last part is all there is.
    if (last != std::string_view::npos && !trimmed(title.substr(last + length)).empty()) {
        title = title.substr(last + length);
    }
    std::string stable;
    for (const char c : title) {
        if (std::isdigit(static_cast<unsigned char>(c))) continue;
        if (c == ' ' && (stable.empty() || stable.back() == ' ')) continue;
        stable += c;
    }
    const std::string_view site = trimmed(stable);
    if (site.empty()) return std::nullopt;
    return std::string(site);
}

bool pageIsInFront(std::string_view pageName, std::string_view windowName) {
    if (pageName.empty() || windowName.empty()) return true;
    if (windowName.substr(0, pageName.size()) != pageName) return false;
    // "Chapter 3" is not the page of a window named "Chapter 30 - Chromium".
    return windowName.size() == pageName.size() || windowName[pageName.size()] == ' ';
}

}  // namespace lumart
