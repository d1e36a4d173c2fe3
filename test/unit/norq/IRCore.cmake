# Tests of the IR core: uniquing, use lists, builders, cloning, verification order, inherent
# attributes, shape utilities; and of folding and rewriting.
norq_add_unit_test(NORQIRCoreTests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/IRCoreTest.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/ShapeUtilitiesTest.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/RewriteTest.cpp
                   LIBS NORQTestDialect NORQIR Threads::Threads)
