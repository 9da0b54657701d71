// One operation of the disk image library or of CompressFile per run, called through the exported
// interface only (DI_ exports, CompressFile), as an outside program calls it. scripts/bench.sh times
// whole runs of this program next to the reference tools.
//
//   create IMAGE BYTES [FAT32]        empty card: one FAT volume of 4 KiB clusters over the disk
//   copyfiles IMAGE SOURCE_FOLDER [skip]  copies the folder's tree into the volume's root (with
//                                     skip, past files that cannot be copied)
//   dirjobs IMAGE COUNT               COUNT directory jobs, listed in reverse order
//   save DISK_IMAGE OUT COMPRESSION   saves the disk held by an image file
//   restore IMAGE DISK_IMAGE          restores into an image file used as a disk
//   compress SOURCE DESTINATION       CompressFile
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "flat/qvdiskimage.h"
#include "xprs/compress_file.h"

namespace {

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

const WCHAR* W(const std::u16string& text) { return reinterpret_cast<const WCHAR*>(text.c_str()); }

// A Linux path in the form the file list takes.
std::string HostPath(const std::string& path) {
  std::string host = "C:";
  for (char c : path) host += c == '/' ? '\\' : c;
  return host;
}

bool Ok(const char* what, DiskImageResult result) {
  if (result == 0) return true;
  std::fprintf(stderr, "%s failed: 0x%08X\n", what, static_cast<unsigned>(result));
  return false;
}

bool OpenImage(const std::string& image, bool writeProtect) {
  DI_SetImageFilename(W(Wide(image)));
  return Ok("DI_OpenDiskImage", DI_OpenDiskImage(-1, 1, writeProtect ? 1 : 0));
}

bool CopyList(const std::string& image, const std::u16string& list, bool skipErrors = false) {
  if (!OpenImage(image, false)) return false;
  std::u16string text = list;  // the list is cut in place
  const bool copied =
      Ok("DI_CopyFilesToDiskImage",
         DI_CopyFilesToDiskImage(reinterpret_cast<WCHAR*>(text.data()), 1, skipErrors ? 1 : 0));
  // What was copied is kept either way.
  return Ok("DI_CloseDiskImage", DI_CloseDiskImage()) && copied;
}

bool Run(int argc, char** argv) {
  const std::string command = argv[1];
  auto arg = [&](int i) { return std::string(i < argc ? argv[i] : ""); };
  if (command == "compress") return CompressFile(argv[2], argv[3]) == 1;
  if (!Ok("DI_Initialize", DI_Initialize())) return false;
  if (command == "create") {
    const int64_t bytes = std::strtoll(argv[3], nullptr, 10);
    DI_PresetPartitionSize(0, bytes);
    DI_PresetPartitionSize(1, 0);
    DI_PresetVolumeName(0, W(u"BENCH"));
    DI_PresetVolumeFatConf(0, 0, 1, arg(4) == "FAT32" ? 1 : 0, 2, 4096, 0);
    DI_PresetVolumePartition(0, 0);
    DI_SetImageFilename(W(Wide(argv[2])));
    return Ok("DI_SetDiskGeometry", DI_SetDiskGeometry(255, 63, 512)) &&
           Ok("DI_CreateDiskImage", DI_CreateDiskImage(-1, 1, bytes, 0)) &&
           Ok("DI_CloseDiskImage", DI_CloseDiskImage());
  }
  if (command == "copyfiles")
    return CopyList(argv[2], Wide("0:\\*/" + HostPath(std::string(argv[3]) + "/*")), arg(4) == "skip");
  if (command == "dirjobs") {
    std::string list;
    char name[32];
    for (long i = std::strtol(argv[3], nullptr, 10); i-- > 0;) {
      std::snprintf(name, sizeof name, "0:\\D%06ld\\|", i);
      list += name;
    }
    return CopyList(argv[2], Wide(list));
  }
  if (command == "save")
    return OpenImage(argv[2], true) &&
           Ok("DI_SaveDiskImage", DI_SaveDiskImage(W(Wide(argv[3])),
                                                   std::atoi(argv[4]), 1)) &&
           Ok("DI_CloseDiskImage", DI_CloseDiskImage());
  if (command == "restore") {
    DI_SetImageFilename(W(Wide(argv[3])));
    return Ok("DI_RestoreDiskImage", DI_RestoreDiskImage(-1, 1, W(Wide(argv[2])))) &&
           Ok("DI_CloseDiskImage", DI_CloseDiskImage());
  }
  std::fprintf(stderr, "unknown command %s\n", command.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s COMMAND ARGUMENTS (see the source's head)\n", argv[0]);
    return 2;
  }
  const bool ok = Run(argc, argv);
  DI_Deinitialize();
  return ok ? 0 : 1;
}
