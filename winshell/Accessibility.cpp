/*
 * Gives the form's controls names for screen readers, marks the button of the shown page and
 * raises spoken notifications. NameControls walks the layout, finds each control's window through
 * ControlOf, and records its name before trying to annotate it, so NameOf answers even where
 * annotation fails. It also keeps the form's font, from which MarkPageButton derives the bold one,
 * so it has to run first for captions to change weight. Announce stands apart and needs neither.
 */
#include "winshell/Accessibility.h"

#include <oleacc.h>
#include <uiautomationcore.h>

#include "files/windows_text.h"
#include "window/accessible_names.h"
#include "window/layout.h"
#include "winshell/Unit1.h"

namespace {

using K = pokunari::ControlKind;

// CAccPropServices, which the import libraries leave out.
constexpr CLSID kAccPropServices = {0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};

// Turns a layout entry into its window, or null when the form has no such control. `number`
// indexes the form's arrays unchecked, so it must be in range for its kind; the combo box ignores
// it.
HWND ControlOf(const TForm1& form, K kind, int number) {
  const std::size_t n = static_cast<std::size_t>(number);
  const win::Control* control = nullptr;
  switch (kind) {
    case K::kPanel: control = form.Panel[n]; break;
    case K::kButton: control = form.Button[n]; break;
    case K::kCheckBox: control = form.CheckBox[n]; break;
    case K::kGroupBox: control = form.GroupBox[n]; break;
    case K::kLabel: control = form.Label[n]; break;
    case K::kEdit:
    case K::kPathEdit: control = form.Edit[n]; break;
    case K::kMemo: control = form.Memo[n]; break;
    case K::kComboBox: control = form.ComboBox1; break;
    case K::kDatePicker:
      control = number == pokunari::kPeriodStartPicker ? form.DateTimePicker1 : form.DateTimePicker2;
      break;
  }
  return control ? control->hwnd() : nullptr;
}

// Controls whose own text is not what they are called: fields, notes, pages.
bool HasNoCaption(K kind) {
  return kind == K::kEdit || kind == K::kPathEdit || kind == K::kComboBox || kind == K::kDatePicker ||
         kind == K::kMemo || kind == K::kPanel;
}

}  // namespace

Accessibility::~Accessibility() {
  // Only the derived bold font is deleted here; normal_ comes from the form.
  if (bold_) DeleteObject(bold_);
}

void Accessibility::NameControls(const TForm1& form) {
  normal_ = form.font();
  IAccPropServices* services = nullptr;
  if (FAILED(CoCreateInstance(kAccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                              reinterpret_cast<void**>(&services)))) {
    // A null pointer from here on means names are recorded but nothing is annotated.
    services = nullptr;
  }
  for (const pokunari::ControlSpec& c : pokunari::Layout()) {
    const HWND control = ControlOf(form, c.kind, c.number);
    if (!control) continue;
    const pokunari::AccessibleName name = pokunari::AccessibleNameOf(c.kind, c.number);
    const std::wstring text = textlog::Wide(name.name), description = textlog::Wide(name.description);
    names_[control] = text;
    if (!services) continue;
    bool taken = true;
    // A control whose own text is not its name: a field, or a button told
    // from its twin.
    const bool renamed = HasNoCaption(c.kind) || text != textlog::Wide(c.caption);
    if (renamed) {
      taken = SUCCEEDED(services->SetHwndPropStr(control, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_NAME, text.c_str()));
    }
    // The call stands before `&& taken`, so the description is sent even when the name was
    // refused. The control counts as annotated only if everything sent for it was accepted.
    if (!description.empty()) {
      taken = SUCCEEDED(services->SetHwndPropStr(control, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_DESCRIPTION,
                                                 description.c_str())) &&
              taken;
    }
    if (taken && (renamed || !description.empty())) ++annotated_;
  }
  // The window without the spaces that pad its title.
  if (services) {
    services->SetHwndPropStr(form.hwnd(), OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_NAME,
                             textlog::Wide(pokunari::AccessibleWindowName()).c_str());
    services->Release();
  }
}

void Accessibility::MarkPageButton(HWND button, bool shown) {
  // One bold font is made on first need and reused for later calls. If it can't be made, bold_
  // stays null and the shown button falls back to the normal font.
  if (!bold_ && normal_) {
    LOGFONTW font{};
    if (GetObjectW(normal_, sizeof font, &font) == sizeof font) {
      font.lfWeight = FW_BOLD;
      bold_ = CreateFontIndirectW(&font);
    }
  }
  // BM_SETSTATE changes only the pushed look; it sends no click, so no page switch follows from
  // it.
  SendMessageW(button, BM_SETSTATE, shown, 0);
  if (normal_) SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(shown && bold_ ? bold_ : normal_), TRUE);
}

void Accessibility::Announce(HWND where, const std::wstring& text) {
  announced_ = text;
  // Cleared first, so that each early way out leaves the announcement marked as not taken.
  announcement_taken_ = false;
  // Looked up at run time: older Windows have neither function.
  HMODULE core = LoadLibraryW(L"uiautomationcore.dll");
  if (!core) return;
  using HostProvider = HRESULT(WINAPI*)(HWND, IRawElementProviderSimple**);
  using RaiseNotification = HRESULT(WINAPI*)(IRawElementProviderSimple*, int kind, int processing, BSTR text, BSTR id);
  const auto host = reinterpret_cast<HostProvider>(reinterpret_cast<void*>(GetProcAddress(core, "UiaHostProviderFromHwnd")));
  const auto raise =
      reinterpret_cast<RaiseNotification>(reinterpret_cast<void*>(GetProcAddress(core, "UiaRaiseNotificationEvent")));
  IRawElementProviderSimple* provider = nullptr;
  // `where` must yield a provider before anything can be raised; with either function absent, the
  // announcement is only recorded.
  if (host && raise && SUCCEEDED(host(where, &provider)) && provider) {
    constexpr int kActionCompleted = 2, kImportantMostRecent = 1;  // NotificationKind, NotificationProcessing
    BSTR said = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    BSTR id = SysAllocString(L"pokunari.result");
    announcement_taken_ = SUCCEEDED(raise(provider, kActionCompleted, kImportantMostRecent, said, id));
    // The strings and the provider reference are still ours after the call, so they are released
    // whether or not it succeeded.
    SysFreeString(id);
    SysFreeString(said);
    provider->Release();
  }
  FreeLibrary(core);
}

std::wstring Accessibility::NameOf(HWND control) const {
  const auto found = names_.find(control);
  return found == names_.end() ? std::wstring() : found->second;
}
