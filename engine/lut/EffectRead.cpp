/*
 * Reads an effect file and reduces every result to one of four outcomes with a message, so no
 * exception leaves this code. readEffectFile wraps loadCubeFile and turns each CubeStatus into an
 * outcome. readAppliedEffect picks a reader by rendering. The described reader fills a local
 * table, then builds the effect with describedEffect. The faithful reader first checks that a
 * regular file exists, then builds the effect with readAuthorCubeFile and faithfulEffect, and
 * sorts its errors by their text.
 */
#include "lut/EffectRead.h"

#include "common/Error.h"
#include "common/InputFile.h"
#include "common/LongPath.h"
#include "lut/AuthorCube.h"
#include "lut/CubeReader.h"
#include "lut/FaithfulEffect.h"
#include "lut/LutMessages.h"

#include <exception>
#include <new>

namespace teintelle {

EffectRead readEffectFile(const std::string& path, LutTable& table, std::int32_t& size)
{
    try {
        const CubeStatus status = loadCubeFile(path, table, size);
        switch (status) {
        case CubeStatus::Loaded:
            return {EffectReadOutcome::Loaded, {}};
        case CubeStatus::FileMissing:
            return {EffectReadOutcome::Missing, {}};
        case CubeStatus::SizeNotFound:
        case CubeStatus::DataNotFound:
            return {EffectReadOutcome::Structure, std::string(structureMessage(status))};
        }
    } catch (const std::bad_alloc&) {
        // This handler must come before the std::exception one, since std::bad_alloc derives from
        // it; otherwise the library's own text would be shown instead of the shared out-of-memory
        // message.
        return {EffectReadOutcome::Failed, lutmsg::kOutOfMemory};
    } catch (const std::exception& error) {
        return {EffectReadOutcome::Failed, error.what()};
    }
    return {EffectReadOutcome::Failed, {}}; // not reached: every status is handled above
}

namespace {

EffectLoad readDescribed(const std::string& path)
{
    EffectLoad load;
    LutTable table;
    std::int32_t taille = 0;
    load.read = readEffectFile(path, table, taille);
    // On any outcome but Loaded, effect stays null, which keeps effect set exactly when
    // read.loaded().
    if (!load.read.loaded())
        return load;
    try {
        load.effect = describedEffect(table);
    } catch (const std::exception& error) {
        // A failure in describedEffect turns a Loaded read into Failed and leaves effect null.
        load.read = {EffectReadOutcome::Failed, error.what()};
    }
    return load;
}

bool namesNoRegularFile(const std::string& path)
{
    const LongPath where(path);
    // A folder of -1 counts as no file, as does a name that is not a regular file in that folder.
    return where.folder() == -1 || !namesRegularFile(where.folder(), where.name());
}

// The author's reading says where a file departs from the format by a
// message naming the line.
bool namesALine(const std::string& message) { return message.rfind("ligne ", 0) == 0; }

EffectLoad readFaithful(const std::string& path)
{
    EffectLoad load;
    // Checked before reading so that an absent file is reported as Missing, not Failed.
    if (namesNoRegularFile(path)) {
        load.read = {EffectReadOutcome::Missing, {}};
        return load;
    }
    try {
        // The cube is dropped once the effect has what it needs of it.
        load.effect = faithfulEffect(readAuthorCubeFile(path));
        load.read = {EffectReadOutcome::Loaded, {}};
    } catch (const std::bad_alloc&) {
        load.read = {EffectReadOutcome::Failed, lutmsg::kOutOfMemory};
    } catch (const std::exception& error) {
        const std::string message = error.what();
        // A message such as "ligne 2 : LUT_3D_SIZE attend un nombre entier" starts with "ligne "
        // and gives Structure; any other text, such as a system reason, gives Failed.
        load.read = {namesALine(message) ? EffectReadOutcome::Structure : EffectReadOutcome::Failed, message};
    }
    return load;
}

} // namespace

EffectLoad readAppliedEffect(const std::string& path, Rendering rendering)
{
    // Any rendering other than Faithful takes the described reading.
    return rendering == Rendering::Faithful ? readFaithful(path) : readDescribed(path);
}

} // namespace teintelle
