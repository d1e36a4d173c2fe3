# The textual parser's tests.
norq_add_unit_test(NORQParserTests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/ParserTest.cpp
                   LIBS NORQIR)
