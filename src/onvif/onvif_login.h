#pragma once

#include "sources/camera_source.h"

#include <QString>

// The user name and password an ONVIF camera's requests are signed with: those written in its
// address, percent-decoding undone. Plain function; any thread.
struct OnvifLogin
{
    QString user;
    QString password;
};
OnvifLogin onvifLogin(const CameraSource& camera);
