// CreateFileMappingA, OpenFileMappingA, MapViewOfFile, UnmapViewOfFile. A section is the data part of
// its shared object file; views are mmaps of it that hold the section until they are unmapped.
#include <sys/mman.h>

#include <map>
#include <mutex>

#include "qv/winerror.h"
#include "sync/sync_objects.h"

namespace {

// View offsets must be multiples of this: 65536 is accepted, 4096 is not.
constexpr uint64_t kViewGranularity = 65536;

// What UnmapViewOfFile needs besides the address: munmap wants the length, and the shared pointer
// keeps the section alive after its handles are closed.
struct MappedView {
  size_t length;
  std::shared_ptr<qvp::SharedObjectFile> section;
};

// Live views by start address; the lock must be held for each lookup or change.
struct ViewTable {
  std::mutex lock;
  std::map<const void*, MappedView> views;
};

ViewTable& Views() {
  static ViewTable* table = new ViewTable;  // never destroyed: views may go during exit
  return *table;
}

}  // namespace

extern "C" {

QVAPI HANDLE CreateFileMappingA(HANDLE file, SECURITY_ATTRIBUTES*, DWORD protect, DWORD maximumSizeHigh,
                                DWORD maximumSizeLow, LPCSTR name) {
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // High 1 and low 0 give 4294967296.
  const uint64_t size = (static_cast<uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
  // Sections over files are not needed by the system; memory sections need their size.
  if (file != INVALID_HANDLE_VALUE || size == 0 || (protect != PAGE_READONLY && protect != PAGE_READWRITE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool existed = false;
  // The protection is stored with the section, so MapViewOfFile can check it whichever handle is
  // used. The initialiser is empty because a new section is simply zero bytes.
  auto section = qvp::SharedObjectFile::Create(name, qvp::ObjectKind::Section, size, protect, [](void*) {},
                                               existed);
  if (!section) return nullptr;
  HANDLE handle = qvp::HandleFor(std::make_shared<qvp::SectionObject>(std::move(section), FILE_MAP_ALL_ACCESS));
  SetLastError(existed ? ERROR_ALREADY_EXISTS : NO_ERROR);
  return handle;
}

QVAPI HANDLE OpenFileMappingA(DWORD access, BOOL, LPCSTR name) {
  auto section = qvp::SharedObjectFile::Open(name, qvp::ObjectKind::Section);
  if (!section) return nullptr;
  return qvp::HandleFor(std::make_shared<qvp::SectionObject>(std::move(section), access));
}

QVAPI LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes) {
  auto object = qvp::LookupHandle(mapping);
  if (!object) return nullptr;
  auto* sectionObject = dynamic_cast<qvp::SectionObject*>(object.get());
  if (sectionObject == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const bool write = (access & FILE_MAP_WRITE) != 0;
  const auto& section = sectionObject->File();
  // Both the handle and the section must permit writing. CreateFileMappingA grants
  // FILE_MAP_ALL_ACCESS even on a PAGE_READONLY section, so there the second test is the one that
  // refuses.
  if (!sectionObject->Allows(write ? FILE_MAP_WRITE : FILE_MAP_READ) ||
      (write && section->Protect() != PAGE_READWRITE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
  if (offset % kViewGranularity != 0) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  const uint64_t size = section->DataSize();
  // The offset is tested first so that the subtraction cannot wrap, and subtracting avoids an
  // overflow in offset + bytes. With size 100000 and offset 65536, 34464 bytes remain, so a
  // request for 40000 fails.
  if (offset >= size || bytes > size - offset) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // Zero bytes asks for the rest of the section: size 200000 at offset 65536 maps 134464 bytes.
  const size_t length = bytes != 0 ? bytes : static_cast<size_t>(size - offset);
  // Data starts after the object's header page, so the file offset is shifted by it and a view
  // never begins in the header.
  void* view = mmap(nullptr, length, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED,
                    section->Descriptor(), static_cast<off_t>(qvp::kObjectHeaderPage + offset));
  if (view == MAP_FAILED) {
    qvp::SetLastErrorFromErrno();
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(Views().lock);
  Views().views[view] = MappedView{length, section};
  return view;
}

QVAPI BOOL UnmapViewOfFile(LPCVOID baseAddress) {
  MappedView view;
  {
    std::lock_guard<std::mutex> guard(Views().lock);
    // Only the exact address MapViewOfFile returned matches; a pointer into the middle of a view
    // is refused.
    auto found = Views().views.find(baseAddress);
    if (found == Views().views.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    view = std::move(found->second);
    // The entry goes before munmap: once the range is free, another thread may map a new view at
    // the same address and record it under the same key.
    Views().views.erase(found);
  }
  munmap(const_cast<void*>(baseAddress), view.length);
  return TRUE;  // the section is let go after the table's lock
}

}  // extern "C"
