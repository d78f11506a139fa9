#pragma once

#include "homeassistant/home_assistant.h"
#include "homeassistant/http_fetch.h"

#include <QJsonArray>
#include <QList>

// Reading the REST answers of a Home Assistant server, which may hold anything. Pure; any thread.
namespace HomeAssistant::detail {

// An entity's state document ("/api/states/<id>").
Result<EntityAnswer> readEntity(const HttpOutcome& outcome);
// The state list ("/api/states") as the server sent it, once its status, transfer and JSON passed:
// an answer that is no array gives an empty one.
Result<QJsonArray> readStateList(const HttpOutcome& outcome);
// The state list ("/api/states"): its camera entities, sorted by name in the user's locale.
Result<QList<CameraEntry>> readCameras(const HttpOutcome& outcome);

} // namespace HomeAssistant::detail
