// A second start of the program (TESSALINE_PROGRAM) run to its end beside the test, with what it
// wrote to standard error and the libraries the loader opened for it.
#pragma once

#include "program_support.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <string>
#include <string_view>

// The program started a second time with arguments on the offscreen platform and run to its end
// while this process serves its channel. What it wrote to standard error and the libraries the
// loader opened for it (LD_DEBUG) are kept, for the messages of the checks made of it.
struct Second_Start {
    explicit Second_Start(const QStringList& arguments) {
        const QString trace = QString::fromStdString((folder.path / "loader").string());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        environment.insert(QStringLiteral("LD_DEBUG_OUTPUT"), trace);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(TESSALINE_PROGRAM), arguments);
        started = process.waitForStarted(10000);
        while (started && process.state() != QProcess::NotRunning)
            if (!process.waitForFinished(10)) QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        standard_error = process.readAllStandardError().toStdString();
        for (const QFileInfo& file : QDir(QString::fromStdString(folder.path.string()))
                                         .entryInfoList({QStringLiteral("loader.*")}, QDir::Files)) {
            QFile in(file.filePath());
            if (in.open(QIODevice::ReadOnly)) loaded += in.readAll().toStdString();
        }
    }
    bool ended_well() const {
        return started && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    // The exit and the standard error, for a failed check's message.
    std::string report() const {
        return "exit code " + std::to_string(process.exitCode()) + ", standard error:\n" + standard_error;
    }
    // Whether the loader opened a library whose path holds part.
    bool opened(const char* part) const {
        std::size_t at = 0;
        while ((at = loaded.find(part, at)) != std::string::npos) {
            const std::size_t line = loaded.rfind('\n', at);
            const std::string_view text(loaded.data() + (line == std::string::npos ? 0 : line + 1),
                                        at - (line == std::string::npos ? 0 : line + 1));
            if (text.find("file=") != std::string::npos) return true;
            ++at;
        }
        return false;
    }

    Test_Folder folder;
    QProcess process;
    bool started = false;
    std::string standard_error;
    std::string loaded;
};
