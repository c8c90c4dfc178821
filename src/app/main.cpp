#include "app/kestrix.hpp"

int main(int argc, char** argv) {
    return kestrix::app::entry_point(argc, argv);
}
