# The layers of the source tree, lowest first: the one place their order is
# declared. A folder includes only folders before it in its tree's list; the
# folders of one entry ("a b") sit on one level and neither includes the
# other. scripts/include-graph.py checks every include against these lists
# (a folder that exists and is missing here fails it; one listed here that
# does not exist is passed over), and the chip library's build links each of
# its layers to the one before it in BRELM_CHIP_LAYERS.

# The top-level folders that build something (those with a CMakeLists.txt).
set(BRELM_LAYERS
  platform
  picture_sandbox
  "mrz_parsing standins"
  mrz_client
  chip_reading
  app
  "tests fuzz"
  bench
)

# The folders of chip_reading/: one static library each, in a line (each
# links the one before it).
set(BRELM_CHIP_LAYERS
  asn1
  tlv
  crypto
  core
  secinfo
  lds
  image
  icao
  eudl
  session
  result
  access
  Authentication
  reader
  api
)

# The folders of app/; "(top)" is app/'s own files, the program's life.
set(BRELM_APP_LAYERS
  settings
  lang
  clients
  output
  stats
  station
  ui
  "(top) tools"
)
