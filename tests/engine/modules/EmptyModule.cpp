// A shared object that registers no assembly.
extern "C" int test_empty_module_answer() { return 42; }
