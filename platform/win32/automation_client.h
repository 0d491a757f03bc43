// UI Automation's client interfaces, as far as the focus watch's thread calls them (text_focus.h,
// page_sites.h). MinGW's headers do not declare them; the slots are in the order of
// UIAutomationClient.idl, and the ones never called only hold their places.
#pragma once

#include <windows.h>

#include <oleauto.h>

namespace lumart::win32::uia {

using PropertyId = int;
constexpr PropertyId kProcessIdProperty = 30002;
constexpr PropertyId kControlTypeProperty = 30003;
constexpr PropertyId kIsOffscreenProperty = 30022;
constexpr PropertyId kIsValuePatternAvailableProperty = 30043;
constexpr PropertyId kValueValueProperty = 30045;
constexpr PropertyId kValueIsReadOnlyProperty = 30046;
constexpr int kEditControlType = 50004;
constexpr int kDocumentControlType = 50030;
constexpr int kTreeScopeDescendants = 4;

inline constexpr CLSID kCUIAutomation = {
    0xff48dba4, 0x60ef, 0x4201, {0xaa, 0x87, 0x54, 0x10, 0x3e, 0xef, 0x59, 0x4e}};
inline constexpr IID kIUIAutomation = {
    0x30cbe57d, 0xd9d0, 0x452a, {0xab, 0x13, 0x7a, 0xc5, 0xac, 0x48, 0x25, 0xee}};
inline constexpr IID kIFocusChangedEventHandler = {
    0xc270f6b5, 0x5c69, 0x4290, {0x97, 0x45, 0x7a, 0x7f, 0x97, 0x16, 0x94, 0x68}};

struct CacheRequest : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE AddProperty(PropertyId property) = 0;  // slot 0
};

// IUIAutomationCondition: handed back to UI Automation, never called.
struct Condition : IUnknown {};

struct Element : IUnknown {
    // SetFocus, GetRuntimeId, FindFirst, FindAll.
    virtual HRESULT STDMETHODCALLTYPE slot0() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot1() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot2() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot3() = 0;
    virtual HRESULT STDMETHODCALLTYPE FindFirstBuildCache(int scope, Condition* condition,
                                                          CacheRequest* request,
                                                          Element** found) = 0;  // slot 4
    // FindAllBuildCache, BuildUpdatedCache, GetCurrentPropertyValue, GetCurrentPropertyValueEx.
    virtual HRESULT STDMETHODCALLTYPE slot5() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot6() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot7() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot8() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCachedPropertyValue(PropertyId property,
                                                             VARIANT* value) = 0;  // slot 9
};

struct Automation : IUnknown {
    // CompareElements, CompareRuntimeIds, GetRootElement.
    virtual HRESULT STDMETHODCALLTYPE slot0() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot1() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot2() = 0;
    virtual HRESULT STDMETHODCALLTYPE ElementFromHandle(void* window, Element** element) = 0;  // 3
    // ElementFromPoint ... get_ContentViewCondition (slots 4 to 16).
    virtual HRESULT STDMETHODCALLTYPE slot4() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot5() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot6() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot7() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot8() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot9() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot10() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot11() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot12() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot13() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot14() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot15() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot16() = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateCacheRequest(CacheRequest** request) = 0;  // 17
    // CreateTrueCondition, CreateFalseCondition.
    virtual HRESULT STDMETHODCALLTYPE slot18() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot19() = 0;
    virtual HRESULT STDMETHODCALLTYPE CreatePropertyCondition(PropertyId property, VARIANT value,
                                                              Condition** condition) = 0;  // 20
    virtual HRESULT STDMETHODCALLTYPE slot21() = 0;  // CreatePropertyConditionEx
    virtual HRESULT STDMETHODCALLTYPE CreateAndCondition(Condition* first, Condition* second,
                                                         Condition** condition) = 0;  // 22
    // CreateAndConditionFromArray ... RemoveStructureChangedEventHandler (slots 23 to 35).
    virtual HRESULT STDMETHODCALLTYPE slot23() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot24() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot25() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot26() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot27() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot28() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot29() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot30() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot31() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot32() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot33() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot34() = 0;
    virtual HRESULT STDMETHODCALLTYPE slot35() = 0;
    virtual HRESULT STDMETHODCALLTYPE AddFocusChangedEventHandler(CacheRequest* request,
                                                                  IUnknown* handler) = 0;  // 36
    virtual HRESULT STDMETHODCALLTYPE RemoveFocusChangedEventHandler(IUnknown* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveAllEventHandlers() = 0;  // 38
};

}  // namespace lumart::win32::uia
