/*
 * Hands over to runTarvelPet, whose result becomes the exit code.
 */
#include "shell/Application.h"

int main(int argc, char* argv[])
{
    return runTarvelPet(argc, argv);
}
