/*
 * Lets a callback supply the names and descriptions of a list box's rows through the system's
 * annotation service. NameRows registers a RowNameServer on the list's window; when a client asks
 * about a row, GetPropValue decodes the identity into window and child and calls the matching
 * RowText function. ForgetRowNames clears the same two properties. Both go through the one object
 * that Services makes.
 */
#include "widgets/win32/Accessibility.h"

// After windows.h:
#include <initguid.h>
#include <oleacc.h>

namespace widgets::win32 {
namespace {

// Answers for the name of a row; for the list itself it has none, and the
// system's own name stands.
class RowNameServer final : public IAccPropServer {
 public:
  RowNameServer(IAccPropServices* services, RowText text, RowText description)
      : services_(services), text_(text), description_(description) {
    services_->AddRef();
  }
  RowNameServer(const RowNameServer&) = delete;
  RowNameServer& operator=(const RowNameServer&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IAccPropServer)) {
      *out = static_cast<IAccPropServer*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // Copied to a local, as the member is gone once the object deletes itself.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE GetPropValue(const BYTE* identity, DWORD identity_length,
                                         MSAAPROPID property, VARIANT* value,
                                         BOOL* has_value) override {
    if (value == nullptr || has_value == nullptr) return E_POINTER;
    *has_value = FALSE;
    VariantInit(value);
    HWND list = nullptr;
    DWORD object = 0;
    DWORD child = 0;
    // S_OK with has_value still FALSE means no answer from here, not a failure.
    if (services_->DecomposeHwndIdentityString(identity, identity_length, &list, &object, &child) !=
            S_OK ||
        object != static_cast<DWORD>(OBJID_CLIENT) || child == CHILDID_SELF) {
      return S_OK;
    }
    std::wstring text;
    // NameRows registers just two properties, so whatever is not the description is the name.
    const RowText asked = IsEqualGUID(property, PROPID_ACC_DESCRIPTION) ? description_ : text_;
    // Child 3 is row 2. CHILDID_SELF is 0 and was turned away above, so the subtraction cannot
    // wrap.
    if (!asked(list, child - 1, text)) return S_OK;  // children count from 1
    // The caller frees this string. The type is set only once the allocation has succeeded; until
    // then the variant stays empty.
    value->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (value->bstrVal == nullptr) return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    *has_value = TRUE;
    return S_OK;
  }

 private:
  ~RowNameServer() { services_->Release(); }

  IAccPropServices* services_;
  RowText text_;
  RowText description_;
  ULONG references_ = 1;
};

IAccPropServices* Services() {
  // Made on the first call and kept; a failure is kept too, so COM must be initialized on the
  // thread before then.
  static IAccPropServices* services = [] {
    IAccPropServices* made = nullptr;
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IAccPropServices, reinterpret_cast<void**>(&made)))) {
      return static_cast<IAccPropServices*>(nullptr);
    }
    return made;
  }();
  return services;
}

}  // namespace

void NameRows(HWND list, RowText text, RowText description) {
  IAccPropServices* services = Services();
  if (services == nullptr) return;
  MSAAPROPID properties[] = {PROPID_ACC_NAME, PROPID_ACC_DESCRIPTION};
  auto* server = new RowNameServer(services, text, description);
  // ANNO_CONTAINER extends the server to the list's children, so rows need no registration of
  // their own.
  services->SetHwndPropServer(list, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, properties, 2,
                              server, ANNO_CONTAINER);
  server->Release();  // the services hold it as long as they need it
}

void ForgetRowNames(HWND list) {
  IAccPropServices* services = Services();
  if (services == nullptr) return;
  MSAAPROPID properties[] = {PROPID_ACC_NAME, PROPID_ACC_DESCRIPTION};
  services->ClearHwndProps(list, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, properties, 2);
}

}  // namespace widgets::win32
