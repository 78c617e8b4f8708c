/*
 * Turns the service's English messages into the text a user reads, in English or Swahili. The
 * English sentence itself is the key: callers pass it as a literal, translate looks it up in a
 * hash table, and the numbered placeholders are filled in afterwards. Because the lookup comes
 * before the filling, the table holds one entry per sentence pattern and not one per value. A
 * sentence without an entry comes out in English, with its arguments filled in as usual, so a
 * missing translation shows up in the answer and not as an error.
 */
#include "messages.h"

#include <QHash>

namespace messages {

namespace {
// Maps each English pattern to its Swahili form. Keys must match the callers' literals character
// for character, including full stops, curly quotes and placeholders: changing the wording at a
// call site without changing the key here silently brings back the English text. The Swahili side
// has to use the same placeholder numbers, though it may put them in another order. A key entered
// twice would keep the later value.
const QHash<QString, QString>& swahili() {
    // Built on the first call and kept until the process ends. C++ guarantees that the
    // initialisation of a local static runs once, even if several threads arrive together, and the
    // table is const afterwards. Entries can stand in any order, since lookup goes by hash.
    static const QHash<QString, QString> table{
        {"An account with this email already exists. Sign in instead.",
         "Tayari kuna akaunti yenye barua pepe hii. Ingia badala yake."},
        {"Blocking ads and adult sites needs the Pro plan.",
         "Kuzuia matangazo na tovuti za watu wazima kunahitaji kifurushi cha Pro."},
        {"Checked in: day {0} of {1}.", "Umeripoti leo: siku {0} kati ya {1}."},
        {"Confirm your email first, then start the trial.",
         "Thibitisha barua pepe yako kwanza, kisha uanze majaribio."},
        {"Confirm your email to use premium servers.",
         "Thibitisha barua pepe yako ili utumie seva za Pro."},
        {"Dharura was already used today. It is back tomorrow.",
         "Dharura imeshatumika leo. Itapatikana tena kesho."},
        {"Enter a valid email address.", "Weka barua pepe sahihi."},
        {"Enter the 6-digit code from your authenticator app.",
         "Weka namba ya tarakimu 6 kutoka kwenye programu yako ya uthibitishaji."},
        {"Enter the parental PIN.", "Weka PIN ya mzazi."},
        {"Enter your name (up to 80 letters).", "Weka jina lako (hadi herufi 80)."},
        {"Faster connections and fixes.", "Muunganisho wa kasi zaidi na marekebisho."},
        {"Google sign-in could not be confirmed. Sign in with your email and password.",
         "Kuingia kwa Google hakukuweza kuthibitishwa. Ingia kwa barua pepe na nenosiri lako."},
        {"Not found.", "Haipatikani."},
        {"PIN accepted.", "PIN imekubaliwa."},
        {"Please sign in again.", "Tafadhali ingia tena."},
        {"Please sign in to continue.", "Tafadhali ingia ili uendelee."},
        {"Protection level saved.", "Kiwango cha ulinzi kimehifadhiwa."},
        {"Something went wrong on our side. Please try again.",
         "Hitilafu imetokea upande wetu. Tafadhali jaribu tena."},
        {"Thank you! Your email is confirmed.", "Asante! Barua pepe yako imethibitishwa."},
        {"That code is not right or was already used. Try the newest code.",
         "Namba hiyo si sahihi au imeshatumika. Jaribu namba mpya zaidi."},
        {"That code is not right. Check the email and try again.",
         "Namba hiyo si sahihi. Angalia barua pepe kisha ujaribu tena."},
        {"The password is too long.", "Nenosiri ni refu mno."},
        {"The password needs at least 8 characters.", "Nenosiri linahitaji angalau herufi 8."},
        {"The request is not valid JSON.", "Ombi si JSON halali."},
        {"The request is too large.", "Ombi ni kubwa mno."},
        {"The request must be a JSON object.", "Ombi lazima liwe object ya JSON."},
        {"The two passwords are not the same.", "Manenosiri mawili hayafanani."},
        {"There is no code waiting. Ask for a new one.",
         "Hakuna namba inayosubiri. Omba namba mpya."},
        {"This account has no parental control.", "Akaunti hii haina udhibiti wa mzazi."},
        {"This code has expired. Ask for a new one.",
         "Muda wa namba hii umekwisha. Omba namba mpya."},
        {"This invite code is not valid.", "Namba hii ya mwaliko si sahihi."},
        {"This key is already in use. Reset the tunnels in Settings and try again.",
         "Ufunguo huu tayari unatumika. Futa funguo za VPN kwenye Mipangilio kisha ujaribu tena."},
        {"This server is full. Choose another one.", "Seva hii imejaa. Chagua nyingine."},
        {"This server is not available right now.", "Seva hii haipatikani kwa sasa."},
        {"This server is not ready yet. Choose another one.",
         "Seva hii bado haiko tayari. Chagua nyingine."},
        {"This server no longer exists.", "Seva hii haipo tena."},
        {"Today's free bundle is used up.", "Bando la bure la leo limekwisha."},
        {"Too many wrong PINs. Try again in {0} minutes.",
         "Umekosea PIN mara nyingi mno. Jaribu tena baada ya dakika {0}."},
        {"Too many wrong codes. Ask for a new one.",
         "Umekosea namba mara nyingi mno. Omba namba mpya."},
        {"Unknown action “{0}”.", "Kitendo “{0}” hakijulikani."},
        {"Unknown endpoint “{0}”.", "Huduma “{0}” haijulikani."},
        {"Unknown protection level “{0}”.", "Kiwango cha ulinzi “{0}” hakijulikani."},
        {"Unknown protocol “{0}”.", "Itifaki “{0}” haijulikani."},
        {"Unknown tunnel mode “{0}”.", "Aina ya tunnel “{0}” haijulikani."},
        {"Upgrade to Pro to use this server.", "Pandisha hadi Pro ili utumie seva hii."},
        {"Use GET for this address.", "Tumia GET kwa anwani hii."},
        {"Use POST for this address.", "Tumia POST kwa anwani hii."},
        {"We have sent several codes already. Wait a while, then try again.",
         "Tumeshatuma namba kadhaa. Subiri kidogo, kisha ujaribu tena."},
        {"We sent a new code to {0}.", "Tumetuma namba mpya kwenda {0}."},
        {"Websites see a TavoVPN address in {0}, {1}. Your own address is hidden.",
         "Tovuti zinaona anwani ya TavoVPN iliyoko {0}, {1}. Anwani yako halisi imefichwa."},
        {"Websites see your own IP address. Connect to TavoVPN to hide it.",
         "Tovuti zinaona anwani yako halisi ya IP. Unganisha TavoVPN ili uifiche."},
        {"Wrong email or password.", "Barua pepe au nenosiri si sahihi."},
        {"Wrong parental PIN. Try again.", "PIN ya mzazi si sahihi. Jaribu tena."},
        {"You already have a paid plan, so the trial is not needed.",
         "Tayari una kifurushi cha kulipia, kwa hiyo majaribio hayahitajiki."},
        {"You are signed out.", "Umetoka kwenye akaunti yako."},
        {"You have already checked in today.", "Umesharipoti leo."},
        {"You have already used your free trial.", "Umeshatumia majaribio yako ya bure."},
        {"Your email is already confirmed.", "Barua pepe yako imeshathibitishwa."},
        {"Your session has ended. Please sign in again.",
         "Muda wa kuingia kwako umekwisha. Tafadhali ingia tena."},
        {"Your {0}-day {1} trial has started. Enjoy!",
         "Majaribio yako ya {1} ya siku {0} yameanza. Furahia!"},
        {"{0} days in a row! You get {1} day(s) of Pro free.",
         "Siku {0} mfululizo! Umepata siku {1} za Pro bure."},
        {"“public_key” must be a WireGuard public key (Base64 of 32 bytes).",
         "“public_key” lazima iwe ufunguo wa umma wa WireGuard (Base64 ya baiti 32)."},
        {"“{0}” is missing.", "Sehemu “{0}” haipo."},
        {"“{0}” must be a whole number.", "“{0}” lazima iwe namba kamili."},
        {"“{0}” must be text.", "“{0}” lazima iwe maandishi."},
        {"“{0}” must be true or false.", "“{0}” lazima iwe true au false."},
    };
    // Returned by reference, so a lookup does not copy the table; the static storage keeps the
    // reference valid.
    return table;
}
} // namespace

// Picks the language first and fills in the arguments second. For example, "Your {0}-day {1} trial
// has started. Enjoy!" with the arguments 7 and Pro gives "Majaribio yako ya Pro ya siku 7
// yameanza. Furahia!" in Swahili: {1} comes before {0} there, and the numbers still lead each
// argument to its place.
QString translate(const char* english, bool sw, const QStringList& args) {
    // The literals contain characters outside ASCII, such as “ and ”. They have to be decoded as
    // UTF-8 here to equal the keys, which are decoded in the same way.
    const QString key = QString::fromUtf8(english);
    // The key doubles as the default value, which is what makes an untranslated sentence fall back
    // to English. For English the table is not touched at all.
    QString text = sw ? swahili().value(key, key) : key;
    // The position in the list gives the placeholder: i = 0 builds "{0}", i = 1 builds "{1}".
    // Every occurrence of it is replaced. An argument without a placeholder changes nothing, and a
    // placeholder without an argument stays visible in the text, so callers must pass as many
    // arguments as the pattern has numbers.
    for (int i = 0; i < args.size(); ++i)
        text.replace(QStringLiteral("{%1}").arg(i), args.at(i));
    return text;
}

} // namespace messages
