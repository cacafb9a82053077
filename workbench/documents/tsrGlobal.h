// Helpers that the documents and windows share: the component text form of a document, unique
// names among the program's global components, and the caption of a connection.
#pragma once

#include <string>

#include "platform/base/rtlComponent.h"
#include "platform/base/rtlStreams.h"
#include "platform/db/rtlDBConnection.h"

// Writes AComponent in text form at AStream's position. Raises rtl::Exception "Component is not
// assigned" for nullptr, and what the text-form writer raises (an unregistered class).
void SaveComponentToStream(rtl::TComponent* AComponent, rtl::TStream& AStream);
// Replaces AComponent's state with the text form of the whole of AStream (read from its start) and
// adds AComponent to the program's global components. Raises "Component is not assigned" for
// nullptr, and rtl::EParserError for broken text, in which case AComponent is left as it was.
void LoadComponentFromStream(rtl::TComponent* AComponent, rtl::TStream& AStream);

// Copies every published data property (not the sub-objects) of AFrom's registered class onto
// ATo, an object of the same class. Raises rtl::EClassNotFound for an unregistered class.
void CopyPublishedProperties(const rtl::TPersistent& AFrom, rtl::TPersistent& ATo);

// ABase when no global component bears that name, else the first free of ABase_1, ABase_2, ...
std::string UniqueComponentName(const std::string& ABase);

// "No Connection" without a connection or a driver name; otherwise "(driver) Server.Database".
std::string ConnectionCaption(const rtl::TDBConnection* AConnection);
