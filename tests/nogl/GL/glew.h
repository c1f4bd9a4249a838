// Stands in for GL's headers where GL must not be: the game shader library
// and its tests (tests/CMakeLists.txt) find this one first.
#error "GL included by the game shader library or its tests, which must do without GL"
