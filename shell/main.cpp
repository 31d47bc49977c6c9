#include "shell/startup.hpp"

int main() { return zentimo::shell::run(); }
