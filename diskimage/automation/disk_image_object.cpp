// Construction, lifetime, identity and the progress state of the automation object.
#include "automation/disk_image_object.h"

#include "automation/library_lock.h"
#include "flat/qvdiskimage.h"
#include "service/service_disk_device.h"

CDiskImage::CDiskImage() {
  LockLibrary();
  percentage_ = 0;
  cancelFlag_ = 0;
  engine_.SetProgressCallback(&CDiskImage::OnProgress, this);
  imageFilename_.AssignAnsi("");
  imageService_ = IsServiceInstalled() ? 1 : 0;
}

// The engine member goes last: its volumes are dropped without a flush and the device closed.
CDiskImage::~CDiskImage() { UnlockLibrary(); }

bool CDiskImage::IsServiceInstalled() { return ServiceDiskDevice::IsServiceInstalled(); }

HRESULT CDiskImage::QueryInterface(const IID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IDiskImage) {
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CDiskImage::AddRef() { return ++references_; }

ULONG CDiskImage::Release() {
  const ULONG left = --references_;
  if (left == 0) OnFinalRelease();
  return left;
}

void CDiskImage::OnFinalRelease() { delete this; }

LONG CDiskImage::Result(bool ok) const {
  return ok ? 0 : static_cast<LONG>(0x80080000u | engine_.GetError());
}

bool CDiskImage::OnProgress(void* context, uint64_t position, uint64_t total) {
  auto* self = static_cast<CDiskImage*>(context);
  self->percentage_ = total == 0 ? 0 : static_cast<int32_t>(position * 100 / total);
  return self->cancelFlag_ == 0;
}

void CDiskImage::ProgressFuncReset() {
  percentage_ = 0;
  cancelFlag_ = 0;
}

LONG CDiskImage::ProgressFunc(LONG cancelFunc) {
  cancelFlag_ = cancelFunc;
  return percentage_;
}

BSTR CDiskImage::GetImageFilename() { return SysAllocString(imageFilename_.GetWide()); }

void CDiskImage::SetImageFilename(const char* imageFilename) {
  if (imageFilename == nullptr) return;
  // A failed assignment must leave the old name in place, so build the new one aside first.
  WideString replacement;
  if (!replacement.AssignAnsi(imageFilename)) return;
  imageFilename_.TextBuffer().TakeFrom(replacement.TextBuffer());
}

BOOL CDiskImage::GetImageService() { return imageService_ != 0 ? 1 : 0; }

void CDiskImage::SetImageService(BOOL imageService) { imageService_ = imageService != 0 ? 1 : 0; }
