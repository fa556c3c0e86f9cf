#pragma once

// Qt's ceiling on one picture decoded in this process (QImageReader::allocationLimit, in MiB) is
// one value for the whole process: the app lowers it when it starts and whenever a QML engine is
// made. A test that reads back a large picture it made itself raises the ceiling for a while with
// this guard, which puts back what stood before, so neither the test nor the one after it depends
// on whether an engine was made earlier in the same process.

#include <QImageReader>

class ScopedDecodingAllowance {
public:
    explicit ScopedDecodingAllowance(int mebibytes) : m_before(QImageReader::allocationLimit())
    {
        QImageReader::setAllocationLimit(mebibytes);
    }
    ~ScopedDecodingAllowance() { QImageReader::setAllocationLimit(m_before); }
    ScopedDecodingAllowance(const ScopedDecodingAllowance&) = delete;
    ScopedDecodingAllowance& operator=(const ScopedDecodingAllowance&) = delete;

private:
    int m_before;
};
