#include "run/kestrix.hpp"

int main(int argc, char** argv) {
    return kestrix::run::entry_point(argc, argv);
}
