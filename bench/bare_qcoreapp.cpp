// Starts a QCoreApplication, prints one line and ends: the floor that the
// command line's start-up is measured against.
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::puts("ok");
    return 0;
}
