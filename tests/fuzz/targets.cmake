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
  import_fuzz     "mesh_import")

