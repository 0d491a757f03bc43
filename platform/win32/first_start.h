// The first start after an installation, and the notification-area icon kept in view.
//
// Windows 11 and recent Windows 10 tuck a new program's icon into the overflow behind the
// taskbar's arrow, so a user who has just installed the agent may never find it. The installer
// leaves a mark (HKCU\Software\LumartYon, FirstStart); the first start takes it away and shows
// the message panel once, saying where the icon is (main.cpp, whose panel lets the core's first
// message replace it). The mark is removed before anything is
// shown, so a crash cannot show it twice.
//
// Where Windows lets a program's icon be kept in view (Windows 11's per-icon entries under
// HKCU\Control Panel\NotifyIconSettings, which Explorer writes the first time the icon is added
// and reads as the user's own "show in the taskbar" choice), and only when the user ticked the
// installer's box for it (KeepIconVisible), the agent's entry is set promoted once, after the
// icon has been added; the box is then spent, and a later choice of the user's is left alone.
// Older Windows has no such entry: the panel's line is all the help there is. Main thread only.
#pragma once

#include <string_view>

namespace lumart::win32 {

// Said once on the first start after an installation.
inline constexpr const char* kFirstStartText =
    "Lumart Yön çalışıyor\nSimgesi saatin yanındaki bildirim alanında";
inline constexpr double kFirstStartSeconds = 8.0;

// True, once, when the installer left its mark; the mark is gone afterwards.
bool takeFirstStartMark();

// Sets the icon's NotifyIconSettings entry promoted when the user asked for it at installation
// and Explorer has written the entry (one whose ExecutablePath ends in the agent's file name).
// True once it is done, or when there is nothing to do; false while the entry is not there yet.
bool keepIconInViewIfAsked(std::wstring_view executableName);

}  // namespace lumart::win32
