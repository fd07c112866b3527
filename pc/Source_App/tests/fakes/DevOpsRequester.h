// Emits what the tabs and their transfer buttons send to the application
// management: the signals whose pointer arguments and exceptions need a
// direct connection, and the transfer requests.
#pragma once

#include "Source_Com/CComEvent.h"
#include "Source_Com/CComMessage.h"

#include <QFileInfo>
#include <QObject>

class DevOpsRequester : public QObject
{
    Q_OBJECT
signals:
    void signalGetFileTransferStatus(int* progress);
    void signalSaveData(QFileInfo fileInfo, CComMessageList* messages);
    void signalSaveData(QFileInfo fileInfo, CComEventList* events);
    void signalUploadFileToDevice(QFileInfo fileInfo);
    void signalDownloadFileFromDevice(QFileInfo fileInfo);
};
