# Assembles the built-in boot code with nasm and embeds it into the library; assembles the qemu
# probes (a stand-in boot sector and stand-in loader files) for the boot tests.
find_program(QVBOOT_NASM nasm REQUIRED)
set(qvboot_src ${CMAKE_CURRENT_SOURCE_DIR}/boot)
set(qvboot_out ${CMAKE_CURRENT_BINARY_DIR}/boot)
file(MAKE_DIRECTORY ${qvboot_out})

# symbol -> source; the MBR code is 219 bytes, each boot sector 512.
set(qvboot_images
    kBuiltinMbrCode=mbr_code
    kBootSectorMsdos50=boot_msdos50
    kBootSectorWindrivr=boot_windrivr
    kBootSectorWince41=boot_wince41
    kBootSectorWinnt40=boot_winnt40
    kBootSectorWince42=boot_wince42)
set(qvboot_inputs)
set(qvboot_bins)
foreach(qvboot_pair ${qvboot_images})
  string(REPLACE "=" ";" qvboot_parts "${qvboot_pair}")
  list(GET qvboot_parts 0 qvboot_symbol)
  list(GET qvboot_parts 1 qvboot_name)
  add_custom_command(
    OUTPUT ${qvboot_out}/${qvboot_name}.bin
    COMMAND ${QVBOOT_NASM} -f bin -I ${qvboot_src}/ -o ${qvboot_out}/${qvboot_name}.bin
            ${qvboot_src}/${qvboot_name}.asm
    DEPENDS ${qvboot_src}/${qvboot_name}.asm ${qvboot_src}/fat_boot_sector.inc
            ${qvboot_src}/flat_image_boot_sector.inc
    COMMENT "Assembling ${qvboot_name}.asm" VERBATIM)
  list(APPEND qvboot_bins ${qvboot_out}/${qvboot_name}.bin)
  list(APPEND qvboot_inputs "${qvboot_symbol}=${qvboot_out}/${qvboot_name}.bin")
endforeach()
string(REPLACE ";" "," qvboot_inputs_joined "${qvboot_inputs}")
add_custom_command(
  OUTPUT ${qvboot_out}/builtin_boot_images_data.cpp
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${qvboot_out}/builtin_boot_images_data.cpp
          -DINPUTS=${qvboot_inputs_joined}
          -P ${qvboot_src}/embed_binaries.cmake
  DEPENDS ${qvboot_bins} ${qvboot_src}/embed_binaries.cmake
  COMMENT "Embedding the boot code" VERBATIM)
target_sources(${target}_code PRIVATE ${qvboot_out}/builtin_boot_images_data.cpp)

# Probes for the qemu boot tests: a stand-in volume boot sector for the master boot code, and one
# stand-in per loader file, each larger than a cluster so that chains are followed.
set(qvboot_probe_dir ${qvboot_out}/probes)
file(MAKE_DIRECTORY ${qvboot_probe_dir})
set(qvboot_probe_files)
add_custom_command(
  OUTPUT ${qvboot_probe_dir}/chain_probe_sector.bin
  COMMAND ${QVBOOT_NASM} -f bin -I ${qvboot_src}/testing/ -o ${qvboot_probe_dir}/chain_probe_sector.bin
          ${qvboot_src}/testing/chain_probe_sector.asm
  DEPENDS ${qvboot_src}/testing/chain_probe_sector.asm ${qvboot_src}/testing/report.inc VERBATIM)
list(APPEND qvboot_probe_files ${qvboot_probe_dir}/chain_probe_sector.bin)
# file name, tail marker offset, file size. IO.SYS gets its first three sectors loaded only.
foreach(qvboot_loader "IO.SYS;1532;5000" "MSDOS.SYS;1532;1536" "BOOTROM.SYS;9000;9004"
                      "BLDR;9000;9004" "NTLDR;9000;9004")
  list(GET qvboot_loader 0 qvboot_file)
  list(GET qvboot_loader 1 qvboot_tail)
  list(GET qvboot_loader 2 qvboot_size)
  add_custom_command(
    OUTPUT ${qvboot_probe_dir}/${qvboot_file}
    COMMAND ${QVBOOT_NASM} -f bin -I ${qvboot_src}/testing/ "-DNAME=\"${qvboot_file}\""
            -DTAIL_AT=${qvboot_tail} -DFILE_SIZE=${qvboot_size} -o ${qvboot_probe_dir}/${qvboot_file}
            ${qvboot_src}/testing/standin_loader.asm
    DEPENDS ${qvboot_src}/testing/standin_loader.asm ${qvboot_src}/testing/report.inc VERBATIM)
  list(APPEND qvboot_probe_files ${qvboot_probe_dir}/${qvboot_file})
endforeach()
add_custom_target(qvboot_probes DEPENDS ${qvboot_probe_files})
if(TARGET ${target}_boot_tests)
  add_dependencies(${target}_boot_tests qvboot_probes)
  target_compile_definitions(${target}_boot_tests PRIVATE
    QVBOOT_PROBE_DIR="${qvboot_probe_dir}" QVBOOT_IMAGE_DIR="${qvboot_out}")
endif()
