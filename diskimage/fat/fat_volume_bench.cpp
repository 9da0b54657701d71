// Times the library's FAT work next to the same work done by mtools and mkfs.fat in the same run
// and prints the ratios (library time / tool time; below 1.0 means the library is faster).
//   fat_volume_bench [tree|large|crowd|format ...]   (all when none is named)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fat/fat_volume.h"
#include "fat/testing/fat_test_disk.h"

using namespace fattest;

namespace {

// Measures elapsed time rather than processor time, so the work of a tool started as a separate
// process counts in full.
double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Report(const char* what, double library, double tool, const char* toolName) {
  // 3 s against 6 s prints a ratio of 0.50. The flush shows each result before the next long
  // benchmark begins, even when the output goes to a pipe.
  std::printf("%-44s library %8.3f s   %-9s %8.3f s   ratio %.2f\n", what, library, toolName, tool,
              library / tool);
  std::fflush(stdout);
}

// Widens byte by byte, which is right only for ASCII names such as the ones made here.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A fresh, flushed FAT32 volume of the library on a new disk file.
std::unique_ptr<FatTestDisk> FreshFat32(uint64_t bytes) {
  auto disk = std::make_unique<FatTestDisk>(bytes);
  FatVolume& volume = disk->Volume();
  // The type is checked because Format picks it itself here, and the results are labelled FAT32.
  // Flushing now keeps the cost of formatting out of the timed copies.
  if (!disk->Ok() || !volume.Mount(0) || !volume.Format(u"BENCH", 0, false) || !volume.Flush() ||
      volume.fatType_ != Fat32) {
    std::fprintf(stderr, "cannot format the benchmark volume\n");
    std::exit(1);
  }
  return disk;
}

// Writes into the directory that the last ChangeDir selected, so callers change there first.
// Opening the host file is part of the measured time, as it is for the tool.
bool CopyHostFile(FatVolume& volume, const std::string& hostPath, const std::u16string& name) {
  HostFile host(hostPath, false);
  LARGE_INTEGER size;
  if (!host.Ok() || !GetFileSizeEx(host.Handle(), &size)) return false;
  return volume.WriteFileFromHandle(host.Handle(), FileRecord(static_cast<uint64_t>(size.QuadPart)),
                                    name.c_str(), false);
}

// Copies host folder/<dirs>/<files> onto the volume, one ChangeDir per folder.
void CopyTree(FatVolume& volume, const std::string& root, const std::vector<std::string>& dirs,
              const std::vector<std::string>& files) {
  for (const std::string& dir : dirs) {
    // The flag creates the folder when it is absent, which is the case for every folder on a fresh
    // volume.
    if (!volume.ChangeDir(Wide("\\" + dir + "\\").c_str(), true)) std::exit(2);
    for (const std::string& file : files) {
      if (!CopyHostFile(volume, root + "/" + dir + "/" + file, Wide(file))) std::exit(3);
    }
  }
  // Belongs inside the timing: without it the FAT and the last directory would still be in memory
  // only. Each failing step exits with its own code, which tells them apart.
  if (!volume.Flush()) std::exit(4);
}

void TreeBenchmark(const TempFolder& folder) {
  std::vector<std::string> dirs, files;
  for (int d = 0; d < 100; ++d) dirs.push_back("folder_" + std::to_string(1000 + d));
  for (int f = 0; f < 100; ++f) files.push_back("small file " + std::to_string(f) + ".dat");
  const std::string root = folder.Path() + "/tree";
  uint32_t seed = 0;
  for (const std::string& dir : dirs) {
    RunTool("mkdir -p '" + root + "/" + dir + "'");
    for (const std::string& file : files) {
      // Sizes run from 200 to 6199 bytes and vary with the seed: seed 0 gives 200 bytes, seed 163
      // gives 200 + 6031 % 6000 = 231. The files are made before either clock starts.
      WriteWholeFile(root + "/" + dir + "/" + file, PatternBytes(200 + (seed * 37) % 6000, seed));
      ++seed;
    }
  }
  auto ours = FreshFat32(2ull << 30);
  const double library = Seconds([&] { CopyTree(ours->Volume(), root, dirs, files); });
  auto theirs = FreshFat32(2ull << 30);
  const double tool = Seconds([&] {
    // The star stands outside the quotes so that the shell expands it to the 100 folders, which
    // then land in the root as they do for the library.
    theirs->Mtools("mcopy -s -i " + theirs->MtoolsImage() + " '" + root + "'/* ::/");
  });
  Report("tree of 10,000 small files onto FAT32", library, tool, "mcopy");
}

void LargeFileBenchmark(const TempFolder& folder) {
  const std::string path = folder.Path() + "/large.bin";
  // 536870912 bytes are 512 MiB.
  RunTool("head -c 536870912 /dev/urandom > '" + path + "'");
  auto ours = FreshFat32(2ull << 30);
  const double library = Seconds([&] {
    FatVolume& volume = ours->Volume();
    // Even the root has to be selected before a file can be written to it.
    if (!volume.ChangeDir(u"\\", false) || !CopyHostFile(volume, path, u"large.bin") || !volume.Flush()) {
      std::exit(5);
    }
  });
  auto theirs = FreshFat32(2ull << 30);
  const double tool =
      Seconds([&] { theirs->Mtools("mcopy -i " + theirs->MtoolsImage() + " '" + path + "' ::/large.bin"); });
  Report("one 512 MiB file onto FAT32", library, tool, "mcopy");
}

void CrowdBenchmark(const TempFolder& folder) {
  const std::string root = folder.Path() + "/crowd";
  RunTool("mkdir -p '" + root + "'");
  std::vector<std::string> files;
  for (int f = 0; f < 10000; ++f) {
    // The names differ only in digits near their end, so their short names all begin alike and
    // each needs a different numeric tail. With 10,000 of them in one directory, this measures the
    // search for a free tail and the check for duplicates.
    files.push_back("Shared Name " + std::to_string(100000 + f) + ".txt");
    WriteWholeFile(root + "/" + files.back(), PatternBytes(64, f));
  }
  auto ours = FreshFat32(2ull << 30);
  const double library = Seconds([&] {
    FatVolume& volume = ours->Volume();
    if (!volume.ChangeDir(u"\\crowd\\", true)) std::exit(6);
    for (const std::string& file : files) {
      if (!CopyHostFile(volume, root + "/" + file, Wide(file))) std::exit(7);
    }
    if (!volume.Flush()) std::exit(8);
  });
  auto theirs = FreshFat32(2ull << 30);
  // mtools needs many minutes here; it is stopped after two and then counts as 120 s.
  const double tool = Seconds([&] {
    // Copying the folder itself makes the tool create it too, matching the ChangeDir above. When
    // the time limit cuts the tool off, the printed ratio is an upper bound: 6 s against 120 s
    // prints 0.05, and the true value is lower still.
    theirs->Mtools("timeout 120 mcopy -s -i " + theirs->MtoolsImage() + " '" + root + "' ::/");
  });
  Report("10,000 long names sharing 6 characters", library, tool, "mcopy");
}

void FormatBenchmark(const TempFolder& folder) {
  const uint64_t bytes = 4ull << 30;
  // Creating the disk file stays outside the timing; mounting, formatting and flushing are inside.
  FatTestDisk disk(bytes);
  const double library = Seconds([&] {
    FatVolume& volume = disk.Volume();
    if (!disk.Ok() || !volume.Mount(0) || !volume.Format(u"BENCH", 0, false) || !volume.Flush()) {
      std::exit(9);
    }
  });
  // The tool gets an image as large as the partition, not the whole disk, so that both sides
  // format the same number of bytes.
  const uint64_t volumeBytes = disk.Engine().GetPartition(0)->VolumeSize;
  const std::string image = folder.Path() + "/format.img";
  RunTool("truncate -s " + std::to_string(volumeBytes) + " '" + image + "'");
  // Eight sectors of 512 bytes fix the tool's clusters at 4096 bytes.
  const double tool = Seconds([&] { RunTool("mkfs.fat -F 32 -s 8 -S 512 '" + image + "'"); });
  Report("format 4 GiB FAT32", library, tool, "mkfs.fat");
}

}  // namespace

int main(int argc, char** argv) {
  if (!HaveTool("mcopy") || !HaveTool("mkfs.fat")) {
    std::printf("mtools and dosfstools are needed for the comparison\n");
    // Missing tools count as a skipped run, not as a failure.
    return 0;
  }
  TempFolder folder;
  // Without arguments every benchmark runs. A name that matches none is ignored, and the order
  // below holds whatever order the arguments have.
  auto wanted = [&](const char* name) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i) {
      if (std::strcmp(argv[i], name) == 0) return true;
    }
    return false;
  };
  if (wanted("format")) FormatBenchmark(folder);
  if (wanted("crowd")) CrowdBenchmark(folder);
  if (wanted("tree")) TreeBenchmark(folder);
  if (wanted("large")) LargeFileBenchmark(folder);
  return 0;
}
