# fuzz_archive_reader: arbitrary bytes as a self-extractor or an image, read
# by seal with any keyword. The reader's and the extractor's sources are
# compiled into the target itself, so that their coverage guides the fuzzer.
set(reader_fuzz_sources archive/reader.cpp archive/listing.cpp archive/cipher.cpp
                        archive/payload_area.cpp archive/elf_stub.cpp archive/mz_stub.cpp archive/pe_stub.cpp
                        archive/stub.cpp extractor/payload.cpp extractor/member_header.cpp
                        codec/cp932_utf8.cpp codec/cp932_table.cpp codec/cp932_encoder.cpp codec/utf8.cpp
                        codec/shift_jis.cpp
                        extractor/lh1_model.cpp extractor/lh1_tables.cpp extractor/lh1_decoder.cpp
                        extractor/crc16.cpp extractor/member_path.cpp extractor/dos_name.cpp extractor/windows_name.cpp
                        archive/member_names.cpp archive/program_identity.cpp archive/earlier_stubs.cpp
                        archive/stub_kind.cpp platform/shared/host_member_path.cpp platform/shared/locale_charset.cpp)
list(TRANSFORM reader_fuzz_sources PREPEND ${PROJECT_SOURCE_DIR}/)
add_executable(fuzz_archive_reader ${CMAKE_CURRENT_LIST_DIR}/reader/fuzz_archive_reader.cpp ${reader_fuzz_sources})
target_include_directories(fuzz_archive_reader PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(fuzz_archive_reader PRIVATE moji_fuzz_flags)
