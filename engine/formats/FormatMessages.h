/*
 * Holds the effect formats' user-facing French texts as inline constexpr pointers, so every file
 * that includes this header shares one definition. The %-fields must match the arguments the
 * callers pass to snprintf; for example, kTooLarge's %u takes an unsigned count of MiB.
 */
#pragma once
// The user-facing texts of the effect formats, byte for byte. The ones with
// %-fields are printf formats.

namespace teintelle::formatmsg {

// Hald images
inline constexpr const char* kHaldSides =
    "image de %u × %u pixels : une image Hald est carrée, de côté L³ (L de 2 à 16 : 8, 27, 64, 125, 216, 343, "
    "512, 729, 1000, 1331, 1728, 2197, 2744, 3375 ou 4096 pixels)";
// The %s receives the decoder's own failure text, such as libpng's reason or "lecture".
inline constexpr const char* kHaldTruncated = "image tronquée : les pixels s'arrêtent avant la fin (%s)";
inline constexpr const char* kHaldUnreadable = "image illisible (%s)";
inline constexpr const char* kHaldNotImage = "ni PNG ni TIFF : une image Hald est l'une ou l'autre";
inline constexpr const char* kHaldPixelKind = "image TIFF de %u échantillons de %u bits par pixel : une image Hald "
                                              "est en niveaux de gris, RVB ou RVBA, palette, de 8 ou 16 bits";

// The compositing formats, read through OpenColorIO
inline constexpr const char* kOcioRefused = "le fichier %s n'a pu être lu : %s";
// %lu takes an unsigned long and %s the table's kind, so a caller holding another integer type
// must cast it to match.
inline constexpr const char* kTableTooSmall = "table %s de %lu entrée(s) par côté : il en faut au moins deux";
// readUpTo fills this with the limit shifted right by 20, so the 256 MiB limit reads "plus de 256
// Mio".
inline constexpr const char* kTooLarge = "fichier de plus de %u Mio : ce n'est pas une table d'effet";

// Every compositing format
inline constexpr const char* kHeaderExpected = "ligne %llu : « %s » attendu au début du fichier";

// .3dl
inline constexpr const char* kThreeDLMarkup = "ligne %llu : ligne commençant par « < » : pas un fichier .3dl";
// %llu is the line number; the first %lld is the offending value and the second is the value
// before it.
inline constexpr const char* kMeshNotIncreasing = "ligne %llu : la ligne de maillage ne croît pas (%lld après %lld)";
inline constexpr const char* kEntryBeyondDepth = "ligne %llu : l'entrée %lld dépasse %d bits (au plus %lld)";
inline constexpr const char* kEntryNegative = "ligne %llu : entrée négative (%lld)";

// .csp
inline constexpr const char* kCspKind = "ligne %llu : « 1D » ou « 3D » attendu";
inline constexpr const char* kCspMetadataOpen =
    "ligne %llu : bloc « BEGIN METADATA » sans « END METADATA » jusqu'à la fin du fichier";
inline constexpr const char* kCspFewPoints =
    "ligne %llu : la pré-table du canal %s a %lld point(s) ; il en faut au moins deux";
inline constexpr const char* kCspZeroRange =
    "ligne %llu : la pré-table du canal %s couvre une étendue nulle (de %g à %g)";
inline constexpr const char* kCspPointCount =
    "ligne %llu : la pré-table du canal %s annonce %lld points et en donne %lld";

// .spi3d
inline constexpr const char* kSpiIndexRange = "ligne %llu : indice %lld hors de la table (0 à %lld)";
// The three indices come before the number of the earlier line where they already appeared.
inline constexpr const char* kSpiIndexRepeated = "ligne %llu : les indices %lld %lld %lld figurent déjà ligne %llu";
inline constexpr const char* kSpiMissing = "la table de taille %lld déclare %lld entrées et n'en donne que %lld";
inline constexpr const char* kSpiSize = "ligne 3 : taille de table illisible ou hors de 2 à %d";

// What is not a look
inline constexpr const char* kNotALook = "pas une table d'effet";

} // namespace teintelle::formatmsg
