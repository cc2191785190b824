/* A module for the embedded-module tests: built on its own and carried inside the test program. */
__attribute__((visibility("default"))) int norvelin_test_answer(void) { return 42; }
