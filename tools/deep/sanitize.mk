# Compiler flags of the sanitizer build, read through R_MAKEVARS_USER. The
# run-time library is preloaded into R (see sanitizers.sh), since R itself is
# not built with it.
SAN_FLAGS = -g -O1 -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
CXXFLAGS = $(SAN_FLAGS)
CXX17FLAGS = $(SAN_FLAGS)
CFLAGS = $(SAN_FLAGS)
LDFLAGS = -fsanitize=address,undefined
