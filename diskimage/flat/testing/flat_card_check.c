/* Drives a card in an image file through the DI_ exports only, from C, and cancels a save from a
 * second thread. Exits 0 when every check passed; prints each failed check. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "flat/qvdiskimage.h"

/* Walks one card image through its whole life in a temporary folder: presets, creation, file
   copies, volume queries, saves, restore and reopening. The steps in main build on one another,
   since later checks rely on the files, attributes and image files that earlier ones left behind.
   A failed check is printed and counted, and the run goes on, so one early failure can bring
   others after it. During the cancel test a watcher thread shares the library's progress state
   with main, and two volatile ints carry its outcome and its stop signal. The count of failures
   decides the exit code. */
static int failures = 0;

/* The do/while wrapper makes the macro a single statement, so it can stand as the body of an
   unbraced if. */
#define CHECK(condition)                                                \
  do {                                                                  \
    if (!(condition)) {                                                 \
      printf("%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                       \
    }                                                                   \
  } while (0)

/* The call is evaluated once into got_, because most calls tested here change the image and must
   not run again for the message. */
#define CHECK_RESULT(call, expected)                                              \
  do {                                                                            \
    DiskImageResult got_ = (call);                                                \
    if (got_ != (DiskImageResult)(expected)) {                                    \
      printf("%s:%d: %s gave 0x%08X, expected 0x%08X\n", __FILE__, __LINE__, #call, \
             (unsigned)got_, (unsigned)(expected));                               \
      ++failures;                                                                 \
    }                                                                             \
  } while (0)

/* ASCII or UTF-8 text as UTF-16 (ASCII only is needed here). */
static WCHAR* Wide(const char* text) {
  /* Eight buffers are used in turn, so several results can serve in one call, as with the two
     names given to DI_AdjustLoaderCode. The ninth call overwrites the first result, so don't keep
     a pointer for long. Only the main thread calls this; the counter has no lock. Text beyond 511
     characters is cut off. */
  static WCHAR buffers[8][512];
  static int next = 0;
  WCHAR* out = buffers[next++ % 8];
  size_t i = 0;
  /* Without the unsigned char step, a byte such as 0xC4 would be sign-extended to 0xFFC4 where
     char is signed. */
  for (; text[i] != 0 && i < 511; ++i) out[i] = (WCHAR)(unsigned char)text[i];
  out[i] = 0;
  return out;
}

/* A BSTR's text as ASCII, then freed. */
static void TakeText(BSTR text, char* out, size_t size) {
  /* A null BSTR counts as a failure and yields "", so the caller's later strcmp still has a
     terminated string. Text too long for out is also a failure, and is cut to size - 1 characters. */
  size_t i = 0;
  CHECK(text != NULL);
  if (text != NULL) {
    CHECK(SysStringLen(text) < size);
    for (; i < SysStringLen(text) && i + 1 < size; ++i) out[i] = (char)text[i];
  }
  out[i] = 0;
  SysFreeString(text);
}

/* A Linux path in the Windows form the file list needs ("/" separates its fields). */
static void HostPath(const char* linuxPath, char* out, size_t size) {
  size_t i = 0;
  snprintf(out, size, "C:%s", linuxPath);
  for (i = 0; out[i] != 0; ++i)
    if (out[i] == '/') out[i] = '\\';
}

static int WriteText(const char* path, const char* text) {
  FILE* file = fopen(path, "wb");
  if (file == NULL) return 0;
  fputs(text, file);
  fclose(file);
  return 1;
}

/* Lengths are compared first, so a file holding only the beginning of the text doesn't pass. At
   most 255 bytes are read; keep expected texts shorter than that. */
static int FileHolds(const char* path, const char* text) {
  char buffer[256] = {0};
  FILE* file = fopen(path, "rb");
  size_t got = 0;
  if (file == NULL) return 0;
  got = fread(buffer, 1, sizeof buffer - 1, file);
  fclose(file);
  return got == strlen(text) && memcmp(buffer, text, got) == 0;
}

/* The second thread: waits until the save has begun, then asks it to stop. */
static volatile int cancelledAt = -1;
/* Ends the watcher when the save returns before a cancel was possible; otherwise the join in main
   could wait forever. */
static volatile int stopWatching = 0;

/* Polls without sleeping, to catch a short save. Passing 0 only reads the percentage. A cancel is
   tried only from 1 to 50: at 0 the save may not have begun, and past 50 too few progress reports
   may remain for the flag to be noticed. */
static void* CancelWhenRunning(void* unused) {
  (void)unused;
  while (!stopWatching) {
    int32_t percentage = DI_ProgressFunc(0);
    if (percentage > 0 && percentage <= 50) {
      DI_ProgressFunc(1);
      cancelledAt = percentage;
      return NULL;
    }
    if (percentage > 50) return NULL; /* too late this time */
  }
  return NULL;
}

int main(void) {
  /* Must be a writable array, since mkdtemp replaces the X characters in place. */
  char folder[] = "/tmp/qvflatcXXXXXX";
  char path[512], host[512], list[1200], text[512];
  int32_t diskNum = 0, media = 0, drives = 0, heads = 0, sectors = 0, bytes = 0, partitions = -1;
  int32_t value = 0, attributes = 0, format = 0, bus = 0, mask = 0, attempt = 0;
  int64_t size = 0, other = 0, created = 0, accessed = 0, written = 0;
  BSTR string = NULL;

  if (mkdtemp(folder) == NULL) return 2;
  /* An emulated machine of its own: its registry, no disks. */
  setenv("QVPLAT_MACHINE", folder, 1);

  CHECK_RESULT(DI_OpenDiskImage(-1, 1, 0), QV_DISKIMAGE_RESULT(6)); /* no object yet */
  CHECK(DllCanUnloadNow() == S_OK);
  CHECK_RESULT(DI_Initialize(), 0);
  CHECK(DllCanUnloadNow() == S_FALSE);
  string = DI_GetImageFilename();
  CHECK(string != NULL && SysStringLen(string) == 0);
  SysFreeString(string);
  CHECK(DI_GetImageService() == 0);
  DI_SetImageService(0);
  CHECK(DI_ProgressFunc(0) == 0);
  /* The object exists but has no open image, hence 21 (not ready) rather than the 6 given when
     there is no object. */
  CHECK_RESULT(DI_GetDiskInfo(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
               QV_DISKIMAGE_RESULT(21));
  CHECK_RESULT(DI_GetDiskNumList(&mask, 0), 0);
  CHECK(mask == 0);

  /* Presets and geometry for a 64 MiB card with one 40 MiB volume. */
  DI_PresetPartitionSize(0, 40 << 20);
  /* Size 0 means no second partition, which the partition count of 1 below confirms. */
  DI_PresetPartitionSize(1, 0);
  DI_PresetVolumeName(0, Wide("CARD"));
  DI_PresetVolumeFatConf(0, 1, 1, 0, 2, 0, 0);
  DI_PresetVolumePartition(0, 0);
  DI_PresetVolumeUndefinedConf(1);
  CHECK_RESULT(DI_SetDiskGeometry(16, 63, 512), 0);
  CHECK_RESULT(DI_AdjustLoaderCode(3, NULL, NULL, NULL), QV_DISKIMAGE_RESULT(87));
  CHECK_RESULT(DI_AdjustLoaderCode(1, NULL, Wide("ABC"), Wide("LDR")), 0);
  snprintf(path, sizeof path, "%s/card.img", folder);
  DI_SetImageFilename(Wide(path));
  TakeText(DI_GetImageFilename(), text, sizeof text);
  CHECK(strcmp(text, path) == 0);
  CHECK_RESULT(DI_CreateDiskImage(-1, 1, (int64_t)64 << 20, 256), 0);

  CHECK_RESULT(DI_GetDiskInfo(&diskNum, &media, &drives, &size, &heads, &sectors, &bytes,
                              &partitions),
               0);
  CHECK(diskNum == -1);
  /* The size is rounded down to whole cylinders: 67108864 / 516096 gives 130, so the disk is 130 *
     516096 = 67092480 bytes. */
  CHECK(size == (int64_t)(64 << 20) / (16 * 63 * 512) * (16 * 63 * 512));
  CHECK(heads == 16 && sectors == 63 && bytes == 512);
  CHECK(partitions == 1);
  CHECK_RESULT(DI_GetDiskInfo(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL), 0);
  CHECK_RESULT(DI_GetDiskDeviceInfo(&bus, 0, &string), 0);
  TakeText(string, text, sizeof text);
  CHECK_RESULT(DI_GetDiskNumList(&mask, 0), QV_DISKIMAGE_RESULT(5));

  /* Files on and off the volume. */
  snprintf(path, sizeof path, "%s/hello.txt", folder);
  CHECK(WriteText(path, "hello flat"));
  HostPath(path, host, sizeof host);
  CHECK_RESULT(DI_CopyFileToVolume(0, Wide(host), Wide("\\HELLO.TXT"), 1), 0);
  /* Entries are separated by "|" and their fields by "/", which is why the host path needs
     backslashes. The "+r" makes KEEP.TXT read-only, and the searches below depend on that. */
  snprintf(list, sizeof list, "0:\\SUB\\COPY.TXT/%s|0:\\SUB\\KEEP.TXT/%s/+r", host, host);
  CHECK_RESULT(DI_CopyFilesToDiskImage(Wide(list), 1, 0), 0);
  CHECK_RESULT(DI_CreateVolumeDir(0, Wide("\\EMPTY")), 0);
  CHECK_RESULT(DI_DeleteVolumeDir(0, Wide("\\EMPTY")), 0);
  CHECK_RESULT(DI_SetCurrentVolumeDir(0, Wide("\\SUB")), 0);
  CHECK_RESULT(DI_GetCurrentVolumeDir(0, &string), 0);
  TakeText(string, text, sizeof text);
  CHECK(strncmp(text, "\\SUB", 4) == 0);
  /* Mask 0x01 selects read-only entries, so COPY.TXT is passed over and the next search ends with
     18, no more files. */
  CHECK_RESULT(DI_FindNextVolumeDirEntry(0, 1, 0x01, &string, &attributes), 0);
  TakeText(string, text, sizeof text);
  CHECK(strcmp(text, "KEEP.TXT") == 0);
  CHECK(attributes & 0x01);
  CHECK_RESULT(DI_FindNextVolumeDirEntry(0, 0, 0x01, NULL, NULL), QV_DISKIMAGE_RESULT(18));
  CHECK_RESULT(DI_GetVolumeDirEntryInfo(0, Wide("\\HELLO.TXT"), &attributes, &size, &created,
                                        &accessed, &written),
               0);
  CHECK(size == 10);
  CHECK(written > 125000000000000000LL); /* FILETIME ticks of this century */
  snprintf(path, sizeof path, "%s/back.txt", folder);
  HostPath(path, host, sizeof host);
  CHECK_RESULT(DI_CopyFileFromVolume(0, Wide(host), Wide("\\HELLO.TXT"), 0), 0);
  CHECK(FileHolds(path, "hello flat"));
  /* Same call as before, but back.txt now exists and overwrite is 0, so it fails with 80. */
  CHECK_RESULT(DI_CopyFileFromVolume(0, Wide(host), Wide("\\HELLO.TXT"), 0),
               QV_DISKIMAGE_RESULT(80));
  CHECK_RESULT(DI_DeleteVolumeFile(0, Wide("\\SUB\\COPY.TXT")), 0);
  CHECK_RESULT(DI_DeleteVolumeFile(0, Wide("\\SUB\\COPY.TXT")), QV_DISKIMAGE_RESULT(2));

  /* Volume facts and the check. */
  CHECK_RESULT(DI_GetPartitionInfo(0, &value, &size, &other), 0);
  CHECK(value != 0 && size >= (40 << 20) && other > 0 && other <= size);
  CHECK_RESULT(DI_GetVolumeInfo(0, &format, &string, &size, &other), 0);
  TakeText(string, text, sizeof text);
  CHECK(format == 1 && strcmp(text, "CARD") == 0 && other < size);
  CHECK_RESULT(DI_GetVolumeInfo(1, NULL, NULL, NULL, NULL), QV_DISKIMAGE_RESULT(2));
  CHECK_RESULT(DI_CheckVolume(0, &value, &string), 0);
  TakeText(string, text, sizeof text);
  CHECK(value == 0);
  CHECK(strncmp(text, "Format=FAT TotalDirCnt=", 23) == 0);
  CHECK_RESULT(DI_CheckVolume(0, &value, NULL), 0);
  CHECK_RESULT(DI_FlushDiskImage(), 0);

  /* Saves: one whole, one cancelled from the second thread while it runs. */
  snprintf(path, sizeof path, "%s/saved.qmi", folder);
  CHECK_RESULT(DI_SaveDiskImage(Wide(path), 0, 1), 0);
  CHECK(DI_ProgressFunc(0) == 100);
  /* The watcher may miss its window if the save runs too fast, so up to five tries are made. */
  for (attempt = 0; attempt < 5 && cancelledAt < 0; ++attempt) {
    pthread_t watcher;
    DiskImageResult result = 0;
    /* The previous save left the percentage at 100; without a reset the watcher would see more
       than 50 and give up at once. */
    DI_ProgressFuncReset();
    stopWatching = 0;
    pthread_create(&watcher, NULL, CancelWhenRunning, NULL);
    snprintf(path, sizeof path, "%s/cancelled.qmi", folder);
    result = DI_SaveDiskImage(Wide(path), 0, 1);
    stopWatching = 1;
    pthread_join(watcher, NULL);
    /* Read only after the join, when the watcher can no longer change it. */
    if (cancelledAt >= 0) CHECK_RESULT(result, 0x800804C7u);
  }
  CHECK(cancelledAt >= 0);
  /* The flag stays set until the reset. */
  CHECK_RESULT(DI_SaveDiskImage(Wide(path), 0, 1), 0x800804C7u);
  DI_ProgressFuncReset();
  CHECK(DI_ProgressFunc(0) == 0);
  CHECK_RESULT(DI_CloseDiskImage(), 0);
  CHECK_RESULT(DI_GetDiskInfo(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
               QV_DISKIMAGE_RESULT(21));

  /* The saved image restored into a second image file. */
  snprintf(path, sizeof path, "%s/restored.img", folder);
  DI_SetImageFilename(Wide(path));
  snprintf(path, sizeof path, "%s/saved.qmi", folder);
  CHECK_RESULT(DI_RestoreDiskImage(-1, 1, Wide(path)), 0);
  CHECK_RESULT(DI_GetVolumeDirEntryInfo(0, Wide("\\SUB\\KEEP.TXT"), &attributes, &size, NULL, NULL,
                                        NULL),
               0);
  CHECK(size == 10 && (attributes & 0x01));
  CHECK_RESULT(DI_CopyDiskImage(-1), QV_DISKIMAGE_RESULT(87));
  CHECK_RESULT(DI_CloseDiskImage(), 0);
  /* The image file name is still restored.img, so this shows that the restored card reached the
     file and can be opened again. */
  CHECK_RESULT(DI_OpenDiskImage(-1, 1, 0), 0);
  CHECK_RESULT(DI_GetVolumeInfo(0, NULL, &string, NULL, NULL), 0);
  TakeText(string, text, sizeof text);
  CHECK(strcmp(text, "CARD") == 0);
  CHECK_RESULT(DI_CloseDiskImage(), 0);

  DI_Deinitialize();
  CHECK(DllCanUnloadNow() == S_OK);
  CHECK_RESULT(DI_FlushDiskImage(), QV_DISKIMAGE_RESULT(6));
  CHECK(DI_GetImageFilename() == NULL);

  snprintf(list, sizeof list, "rm -rf '%s'", folder);
  if (system(list) != 0) printf("could not remove %s\n", folder);
  printf("%d failed checks\n", failures);
  return failures == 0 ? 0 : 1;
}
