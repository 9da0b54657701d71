// IDispatch of the automation object: checks and coerces the arguments against the dispatch table,
// then calls the member handler of the DISPID.
#include <vector>

#include "automation/ansi_argument.h"
#include "automation/disk_image_dispatch_table.h"
#include "automation/disk_image_object.h"

namespace {

// Folds only the ASCII letters a to z. The loop stops at the end of the shorter name, and the
// final comparison succeeds only when both ended together: "flush" against "FlushDiskImage"
// compares 0 with 'D' and fails.
bool SameNameIgnoringCase(const char16_t* a, const char16_t* b) {
  auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
  for (; *a != 0 && *b != 0; ++a, ++b)
    if (fold(*a) != fold(*b)) return false;
  return *a == *b;
}

// The arguments of one call in natural order, with the strings already in ANSI.
class Arguments {
 public:
  // Converts the string inputs once, up front, and keeps them in this object, so the pointers from
  // Ansi stay usable for the whole handler call. A property put has no parameter list, so its
  // value takes the member's result type.
  Arguments(std::vector<VARIANT>& values, const qvp::DispatchMember& member, bool isPut)
      : values_(values) {
    for (size_t i = 0; i < values.size(); ++i) {
      const VARTYPE type = isPut ? member.result : member.params[i];
      if (type == VT_BSTR) strings_[i].Assign(values[i].bstrVal);
    }
  }
  // The accessors read a VARIANT field without looking at its type tag. They rely on
  // PrepareArguments having coerced the value to the type in the table row.
  LONG I4(int i) const { return values_[i].lVal; }
  // Automation's true is -1; the comparison turns it into a plain 1.
  BOOL Bool(int i) const { return values_[i].boolVal != 0; }
  CY Cy(int i) const { return values_[i].cyVal; }
  const char* Ansi(int i) const { return strings_[i].Get(); }
  LONG* OutI4(int i) const { return values_[i].plVal; }
  CY* OutCy(int i) const { return values_[i].pcyVal; }
  BSTR* OutStr(int i) const { return values_[i].pbstrVal; }

 private:
  // Refers to the vector owned by Invoke, which must outlive this object.
  std::vector<VARIANT>& values_;
  AnsiArgument strings_[qvp::kMaxDispatchParams];
};

}  // namespace

HRESULT CDiskImage::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

// Matches the count of zero above: no index is valid, so the index is not even looked at.
HRESULT CDiskImage::GetTypeInfo(UINT, LCID, void** typeInfo) {
  if (typeInfo != nullptr) *typeInfo = nullptr;
  return DISP_E_BADINDEX;
}

HRESULT CDiskImage::GetIDsOfNames(const IID&, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
  // Filled in first, so that names which are not resolved read as unknown on every later return
  // path.
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  for (const auto& member : kDiskImageMembers) {
    if (names[0] != nullptr && SameNameIgnoringCase(names[0], member.name)) {
      // Only the first name is the member; further ones would be its argument names. With such
      // names the member's id is still delivered, but the call reports an unknown name.
      ids[0] = member.id;
      // Named arguments are not supported.
      return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
    }
  }
  return DISP_E_UNKNOWNNAME;
}

HRESULT CDiskImage::Invoke(DISPID id, const IID& iid, LCID, WORD flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO*, UINT* argError) {
  // The interface id is a reserved argument of IDispatch::Invoke and has to be IID_NULL.
  if (!(iid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  const qvp::DispatchMember* member =
      qvp::FindDispatchMember(kDiskImageMembers, kDiskImageMemberCount, id);
  if (member == nullptr) return DISP_E_MEMBERNOTFOUND;
  std::vector<VARIANT> values;
  HRESULT hr = qvp::PrepareArguments(*member, flags, params, values, argError);
  if (FAILED(hr)) return hr;
  const bool isPut = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  const Arguments a(values, *member, isPut);

  // Stays VT_EMPTY for property puts and for methods without a result, so the caller then receives
  // an empty value.
  VARIANT out;
  VariantInit(&out);
  // Engine failures travel in this value, not in the HRESULT: a failed OpenDiskImage gives S_OK
  // with a result of the form 0x8008xxxx.
  auto i4 = [&out](LONG value) { out = qvp::VarI4(value); };
  // Ids without a table row were turned away above, so there is no default. A row added to the
  // table without a case here would succeed and do nothing.
  switch (id) {
    case 1:
      if (isPut) {
        SetImageFilename(a.Ansi(0));
      } else {
        out.vt = VT_BSTR;
        out.bstrVal = GetImageFilename();
        // Getting the file name is the one case that changes hr, since a BSTR result has no room
        // for an error code.
        if (out.bstrVal == nullptr) hr = E_OUTOFMEMORY;
      }
      break;
    case 2:
      if (isPut) SetImageService(a.Bool(0));
      else out = qvp::VarBool(GetImageService() != 0);
      break;
    case 3: ProgressFuncReset(); break;
    // Polls and steers in one call: the argument becomes the cancel flag, and the current
    // percentage comes back.
    case 4: i4(ProgressFunc(a.Bool(0))); break;
    case 5: i4(SetDiskGeometry(a.I4(0), a.I4(1), a.I4(2))); break;
    case 6: i4(GetDiskNumList(a.OutI4(0), a.I4(1))); break;
    case 7:
      i4(GetDiskInfo(a.OutI4(0), a.OutI4(1), a.OutI4(2), a.OutCy(3), a.OutI4(4), a.OutI4(5),
                     a.OutI4(6), a.OutI4(7)));
      break;
    case 8: i4(OpenDiskImage(a.I4(0), a.Bool(1), a.Bool(2))); break;
    case 9: i4(CreateDiskImage(a.I4(0), a.Bool(1), a.Cy(2), a.I4(3))); break;
    case 10: i4(RestoreDiskImage(a.I4(0), a.Bool(1), a.Ansi(2))); break;
    case 11: i4(SaveDiskImage(a.Ansi(0), a.I4(1), a.Bool(2))); break;
    case 12: i4(CopyDiskImage(a.I4(0))); break;
    case 13: i4(FlushDiskImage()); break;
    case 14: i4(CloseDiskImage()); break;
    case 15: i4(CopyFilesToDiskImage(a.Ansi(0), a.Bool(1), a.Bool(2))); break;
    case 16: i4(GetPartitionInfo(a.I4(0), a.OutI4(1), a.OutCy(2), a.OutCy(3))); break;
    case 17: i4(GetVolumeInfo(a.I4(0), a.OutI4(1), a.OutStr(2), a.OutCy(3), a.OutCy(4))); break;
    case 18: i4(CheckVolume(a.I4(0), a.OutI4(1), a.OutStr(2))); break;
    case 19: i4(SetCurrentVolumeDir(a.I4(0), a.Ansi(1))); break;
    case 20: i4(GetCurrentVolumeDir(a.I4(0), a.OutStr(1))); break;
    case 21:
      i4(FindNextVolumeDirEntry(a.I4(0), a.Bool(1), a.I4(2), a.OutStr(3), a.OutI4(4)));
      break;
    case 22:
      i4(GetVolumeDirEntryInfo(a.I4(0), a.Ansi(1), a.OutI4(2), a.OutCy(3), a.OutCy(4), a.OutCy(5),
                               a.OutCy(6)));
      break;
    case 23: i4(CreateVolumeDir(a.I4(0), a.Ansi(1))); break;
    case 24: i4(DeleteVolumeDir(a.I4(0), a.Ansi(1))); break;
    case 25: i4(CopyFileToVolume(a.I4(0), a.Ansi(1), a.Ansi(2), a.Bool(3))); break;
    case 26: i4(CopyFileFromVolume(a.I4(0), a.Ansi(1), a.Ansi(2), a.Bool(3))); break;
    case 27: i4(DeleteVolumeFile(a.I4(0), a.Ansi(1))); break;
    case 28: PresetPartitionSize(a.I4(0), a.Cy(1)); break;
    case 29: PresetVolumeName(a.I4(0), a.Ansi(1)); break;
    case 30: PresetVolumeUndefinedConf(a.I4(0)); break;
    case 31:
      PresetVolumeFatConf(a.I4(0), a.Bool(1), a.Bool(2), a.Bool(3), a.I4(4), a.I4(5), a.I4(6));
      break;
    case 32: PresetVolumePartition(a.I4(0), a.I4(1)); break;
    case 33: i4(AdjustLoaderCode(a.I4(0), a.Ansi(1), a.Ansi(2), a.Ansi(3))); break;
    case 34: i4(GetDiskDeviceInfo(a.OutI4(0), a.OutI4(1), a.OutStr(2))); break;
  }
  // Done after the handler has returned, because its numeric and pointer arguments were read from
  // these values.
  qvp::ClearArguments(values);
  // Copying the VARIANT hands a BSTR inside it over to the caller. When the caller wants no
  // result, or the call failed, the string is freed here instead.
  if (result != nullptr && SUCCEEDED(hr)) *result = out;
  else VariantClear(&out);
  return hr;
}
