# The fuzz targets and the libraries each links: the libFuzzer build (tests/fuzz) and the test
# suite's replay of the corpora and kept inputs (tests/CMakeLists.txt) both read this table.
# target          libraries (comma-separated)
set(FUZZ_TARGETS
  model_fuzz      "test_reference,viewer_core"
  script_fuzz     "pc"
  display_fuzz    "pc"
  command_fuzz    "printer_core"
  escp_fuzz       "paper"
  png_fuzz        "pc,ZLIB::ZLIB"
  settings_fuzz   "pc"
  mesh_fuzz       "mesh_import"
  import_fuzz     "mesh_import"
  stl_fuzz        "mesh_import")

# The targets' names, and the libraries of one (a list).
set(FUZZ_TARGET_NAMES)
list(LENGTH FUZZ_TARGETS count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  list(GET FUZZ_TARGETS ${i} name)
  list(APPEND FUZZ_TARGET_NAMES ${name})
endforeach()
function(fuzz_target_libraries target out)
  list(FIND FUZZ_TARGETS ${target} i)
  math(EXPR j "${i} + 1")
  list(GET FUZZ_TARGETS ${j} libraries)
  string(REPLACE "," ";" libraries "${libraries}")
  set(${out} ${libraries} PARENT_SCOPE)
endfunction()
