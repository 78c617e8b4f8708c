<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sw_TZ" sourcelanguage="en">
<context>
    <name>TavoVPN</name>
    <message>
        <source>Parental PIN</source>
        <translation>PIN ya mzazi</translation>
    </message>
    <message>
        <source>This device is managed by a parent. Enter the parental PIN.</source>
        <translation>Kifaa hiki kinasimamiwa na mzazi. Weka PIN ya mzazi.</translation>
    </message>
    <message>
        <source>Managed by a parent</source>
        <translation>Kinasimamiwa na mzazi</translation>
    </message>
    <message>
        <source>Let's take a break from {app}</source>
        <translation>Tupumzike na {app} kwa sasa</translation>
    </message>
    <message>
        <source>Your parent set this up to help you use your time well.</source>
        <translation>Mzazi wako ameweka hili ili kukusaidia kutumia muda wako vizuri.</translation>
    </message>
    <message>
        <source>Schedule: {name} · until {until}</source>
        <translation>Ratiba: {name} · hadi {until}</translation>
    </message>
    <message>
        <source>Today's time is used up: {used} of {limit} minutes. See you tomorrow!</source>
        <translation>Muda wa leo umeisha: dakika {used} kati ya {limit}. Tuonane kesho!</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>Ratiba</translation>
    </message>
    <message>
        <source>Take a breath. Is this the best use of your time right now?</source>
        <translation>Vuta pumzi. Je, hii ndiyo njia bora ya kutumia muda wako sasa hivi?</translation>
    </message>
    <message>
        <source>Your phone will wait. How about reading a little or talking with your family?</source>
        <translation>Simu yako itasubiri. Vipi ukisoma kidogo au ukizungumza na familia yako?</translation>
    </message>
    <message>
        <source>Good time is time spent on things that matter.</source>
        <translation>Muda mzuri ni ule unaotumika kwa mambo ya maana.</translation>
    </message>
    <message>
        <source>A rested mind does better at school.</source>
        <translation>Akili iliyopumzika hufanya vizuri zaidi shuleni.</translation>
    </message>
    <message>
        <source>Every minute is a gift. Use it well.</source>
        <translation>Kila dakika ni zawadi. Itumie vizuri.</translation>
    </message>
    <message>
        <source>Go outside, stretch a little, and come back with new energy.</source>
        <translation>Toka nje, jinyooshe kidogo, kisha urudi na nguvu mpya.</translation>
    </message>
    <message>
        <source>OK, got it</source>
        <translation>Sawa, nimeelewa</translation>
    </message>
    <message>
        <source>Need this app? Ask your parent.</source>
        <translation>Unahitaji programu hii? Muulize mzazi wako.</translation>
    </message>
    <message>
        <source>Parental control</source>
        <translation>Udhibiti wa mzazi</translation>
    </message>
    <message>
        <source>Allow TavoVPN to block apps</source>
        <translation>Ruhusu TavoVPN kuzuia programu</translation>
    </message>
    <message>
        <source>Turn on "Usage access" for TavoVPN.</source>
        <translation>Washa "Usage access" kwa ajili ya TavoVPN.</translation>
    </message>
    <message>
        <source>Turn on "Display over other apps" for TavoVPN.</source>
        <translation>Washa "Display over other apps" kwa ajili ya TavoVPN.</translation>
    </message>
    <message>
        <source>Allow</source>
        <translation>Ruhusu</translation>
    </message>
    <message>
        <source>Turn on uninstall protection for TavoVPN.</source>
        <translation>Washa ulinzi wa TavoVPN dhidi ya kuondolewa.</translation>
    </message>
    <message>
        <source>These settings are protected</source>
        <translation>Mipangilio hii imelindwa</translation>
    </message>
    <message>
        <source>Your parent protects TavoVPN on this phone. Ask them if something needs to change here.</source>
        <translation>Mzazi wako analinda TavoVPN kwenye simu hii. Muulize kama kuna kitu kinachohitaji kubadilishwa hapa.</translation>
    </message>
    <message>
        <source>Turning this off removes the parental protection. Ask your parent first.</source>
        <translation>Ukizima hiki, ulinzi wa mzazi utaondoka. Muulize mzazi wako kwanza.</translation>
    </message>
    <message>
        <source>{minutes} minutes left for {app} today.</source>
        <translation>Zimebaki dakika {minutes} za {app} leo.</translation>
    </message>
    <message>
        <source>Time limits</source>
        <translation>Vikomo vya muda</translation>
    </message>
    <message>
        <source>TavoVPN {0} is available.</source>
        <translation>TavoVPN {0} inapatikana.</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Sasisha</translation>
    </message>
    <message>
        <source>Ask my parent for more time</source>
        <translation>Omba muda zaidi kwa mzazi</translation>
    </message>
    <message>
        <source>Ask for more time</source>
        <translation>Omba muda zaidi</translation>
    </message>
    <message>
        <source>Time to rest</source>
        <translation>Wakati wa kupumzika</translation>
    </message>
    <message>
        <source>{name} until {until}. Calls, messages and the apps your parent allowed still work.</source>
        <translation>{name} hadi {until}. Simu, ujumbe na programu alizoruhusu mzazi wako bado zinafanya kazi.</translation>
    </message>
    <message>
        <source>Focus time</source>
        <translation>Muda wa umakini</translation>
    </message>
    <message>
        <source>{app} is paused until {until} so you can focus. You can do it!</source>
        <translation>{app} imesimamishwa hadi {until} ili uweke umakini. Unaweza!</translation>
    </message>
    <message>
        <source>Focus mode is on</source>
        <translation>Hali ya umakini imewashwa</translation>
    </message>
    <message>
        <source>Focus mode</source>
        <translation>Hali ya umakini</translation>
    </message>
    <message>
        <source>Pause distracting apps for a while</source>
        <translation>Simamisha kwa muda programu zinazokuvuruga</translation>
    </message>
    <message>
        <source>Pause the apps that distract you. They open again by themselves when the time is up.</source>
        <translation>Simamisha programu zinazokuvuruga. Zitafunguka zenyewe muda ukiisha.</translation>
    </message>
    <message>
        <source>How long?</source>
        <translation>Kwa muda gani?</translation>
    </message>
    <message>
        <source>Apps to pause</source>
        <translation>Programu za kusimamisha</translation>
    </message>
    <message>
        <source>Start focus</source>
        <translation>Anza muda wa umakini</translation>
    </message>
    <message>
        <source>End focus</source>
        <translation>Maliza muda wa umakini</translation>
    </message>
    <message>
        <source>Until {0}</source>
        <translation>Hadi {0}</translation>
    </message>
    <message>
        <source>Paused apps: {0}</source>
        <translation>Programu zilizosimamishwa: {0}</translation>
    </message>
    <message>
        <source>Choose at least one app.</source>
        <translation>Chagua angalau programu moja.</translation>
    </message>
    <message>
        <source>First allow TavoVPN to cover apps:</source>
        <translation>Kwanza ruhusu TavoVPN ionekane juu ya programu:</translation>
    </message>
    <message>
        <source>{0} min</source>
        <translation>Dakika {0}</translation>
    </message>
    <message>
        <source>{0} h</source>
        <translation>Saa {0}</translation>
    </message>
    <message>
        <source>How much more time do you need for {app}?</source>
        <translation>Unahitaji muda gani zaidi kwa {app}?</translation>
    </message>
    <message>
        <source>Your parent gets a message and answers on their phone.</source>
        <translation>Mzazi wako atapata ujumbe na kujibu kwenye simu yake.</translation>
    </message>
    <message>
        <source>{0} minutes</source>
        <translation>Dakika {0}</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Si sasa</translation>
    </message>
    <message>
        <source>Waiting for your parent… ({app}, {minutes} min)</source>
        <translation>Tunasubiri jibu la mzazi… ({app}, dakika {minutes})</translation>
    </message>
    <message>
        <source>{app} is allowed until {time}</source>
        <translation>{app} imeruhusiwa hadi {time}</translation>
    </message>
    <message>
        <source>Your parent said not now for {app}.</source>
        <translation>Mzazi wako amesema si sasa kwa {app}.</translation>
    </message>
    <message>
        <source>Your parent did not answer about {app}. You can ask again.</source>
        <translation>Mzazi wako hakujibu kuhusu {app}. Unaweza kuomba tena.</translation>
    </message>
    <message>
        <source>Sent to your parent.</source>
        <translation>Imetumwa kwa mzazi wako.</translation>
    </message>
    <message>
        <source>Your parent already has this request.</source>
        <translation>Mzazi wako tayari amepokea ombi hili.</translation>
    </message>
    <message>
        <source>You have asked many times today. Talk to your parent.</source>
        <translation>Umeomba mara nyingi leo. Zungumza na mzazi wako.</translation>
    </message>
    <message>
        <source>TavoVPN cannot be uninstalled from this phone without the parent. Only uninstall protection is used: TavoVPN cannot see or change anything else.</source>
        <translation>TavoVPN haiwezi kuondolewa kwenye simu hii bila mzazi. Inatumia ulinzi dhidi ya kuondolewa pekee: TavoVPN haiwezi kuona wala kubadilisha kitu kingine chochote.</translation>
    </message>
    <message>
        <source>Parental control on this phone</source>
        <translation>Udhibiti wa mzazi kwenye simu hii</translation>
    </message>
    <message>
        <source>Allow changes for 10 minutes</source>
        <translation>Ruhusu mabadiliko kwa dakika 10</translation>
    </message>
    <message>
        <source>Opens the protected Android settings (and uninstalling) for 10 minutes. Needs the parental PIN.</source>
        <translation>Hufungua mipangilio ya Android iliyolindwa (pamoja na kuondoa programu) kwa dakika 10. Inahitaji PIN ya mzazi.</translation>
    </message>
    <message>
        <source>Changes allowed for 10 minutes.</source>
        <translation>Mabadiliko yameruhusiwa kwa dakika 10.</translation>
    </message>
    <message>
        <source>No connection. Try again.</source>
        <translation>Hakuna mtandao. Jaribu tena.</translation>
    </message>
    <message>
        <source>Internet off (schedule)</source>
        <translation>Intaneti imezimwa (ratiba)</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>Ingia</translation>
    </message>
    <message>
        <source>Create account</source>
        <translation>Fungua akaunti</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>Barua pepe</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Nenosiri</translation>
    </message>
    <message>
        <source>Your name</source>
        <translation>Jina lako</translation>
    </message>
    <message>
        <source>Invite code (optional)</source>
        <translation>Msimbo wa mwaliko (si lazima)</translation>
    </message>
    <message>
        <source>Show password</source>
        <translation>Onyesha nenosiri</translation>
    </message>
    <message>
        <source>Hide password</source>
        <translation>Ficha nenosiri</translation>
    </message>
    <message>
        <source>Forgot password?</source>
        <translation>Umesahau nenosiri?</translation>
    </message>
    <message>
        <source>Two-step sign-in</source>
        <translation>Kuingia kwa hatua mbili</translation>
    </message>
    <message>
        <source>Enter the 6-digit code from your authenticator app (or a recovery code).</source>
        <translation>Weka msimbo wa tarakimu 6 kutoka kwenye programu yako ya uthibitishaji (au msimbo wa kurejesha).</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Msimbo</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Endelea</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Ghairi</translation>
    </message>
    <message>
        <source>Private and safe internet, made in Tanzania.</source>
        <translation>Intaneti ya faragha na salama, imetengenezwa Tanzania.</translation>
    </message>
    <message>
        <source>Please fill in all fields.</source>
        <translation>Tafadhali jaza sehemu zote.</translation>
    </message>
    <message>
        <source>Confirm your email</source>
        <translation>Thibitisha barua pepe yako</translation>
    </message>
    <message>
        <source>We sent a 6-digit code to</source>
        <translation>Tumetuma msimbo wa tarakimu 6 kwa</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Thibitisha</translation>
    </message>
    <message>
        <source>Send a new code</source>
        <translation>Tuma msimbo mpya</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Baadaye</translation>
    </message>
    <message>
        <source>Confirm your email to use premium servers and pay.</source>
        <translation>Thibitisha barua pepe yako ili utumie seva za Premium na ulipe.</translation>
    </message>
    <message>
        <source>Protected</source>
        <translation>Umelindwa</translation>
    </message>
    <message>
        <source>Not protected</source>
        <translation>Hujalindwa</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>Inaunganisha…</translation>
    </message>
    <message>
        <source>Disconnecting…</source>
        <translation>Inakata muunganisho…</translation>
    </message>
    <message>
        <source>Click to connect</source>
        <translation>Bonyeza ili kuunganisha</translation>
    </message>
    <message>
        <source>Click to disconnect</source>
        <translation>Bonyeza ili kukata muunganisho</translation>
    </message>
    <message>
        <source>Fastest server</source>
        <translation>Seva yenye kasi zaidi</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Badilisha</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Kupakua</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>Kupakia</translation>
    </message>
    <message>
        <source>Plan</source>
        <translation>Kifurushi</translation>
    </message>
    <message>
        <source>Try {0} free for {1} days</source>
        <translation>Jaribu {0} bure kwa siku {1}</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Anza</translation>
    </message>
    <message>
        <source>Preparing the server for this computer (up to 30 seconds)…</source>
        <translation>Inaandaa seva kwa kifaa hiki (hadi sekunde 30)…</translation>
    </message>
    <message>
        <source>The server did not answer. Try again, or choose another server.</source>
        <translation>Seva haikujibu. Jaribu tena, au chagua seva nyingine.</translation>
    </message>
    <message>
        <source>Could not start the VPN</source>
        <translation>Imeshindwa kuwasha VPN</translation>
    </message>
    <message>
        <source>Allow TavoVPN to create a VPN to connect.</source>
        <translation>Ruhusu TavoVPN iweke VPN ili kuunganisha.</translation>
    </message>
    <message>
        <source>No server is available on your plan right now.</source>
        <translation>Hakuna seva inayopatikana kwa kifurushi chako kwa sasa.</translation>
    </message>
    <message>
        <source>This server is not available right now.</source>
        <translation>Seva hii haipatikani kwa sasa.</translation>
    </message>
    <message>
        <source>This server is not ready yet. Choose another one.</source>
        <translation>Seva hii bado haiko tayari. Chagua nyingine.</translation>
    </message>
    <message>
        <source>The VPN is not available on this device yet.</source>
        <translation>VPN bado haipatikani kwenye kifaa hiki.</translation>
    </message>
    <message>
        <source>Check my IP</source>
        <translation>Kagua IP yangu</translation>
    </message>
    <message>
        <source>Your IP</source>
        <translation>IP yako</translation>
    </message>
    <message>
        <source>Servers</source>
        <translation>Seva</translation>
    </message>
    <message>
        <source>Search country or city</source>
        <translation>Tafuta nchi au mji</translation>
    </message>
    <message>
        <source>Picks the best server for you</source>
        <translation>Inakuchagulia seva bora</translation>
    </message>
    <message>
        <source>Premium</source>
        <translation>Premium</translation>
    </message>
    <message>
        <source>Coming soon</source>
        <translation>Inakuja hivi karibuni</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Boresha</translation>
    </message>
    <message>
        <source>Recent</source>
        <translation>Za hivi karibuni</translation>
    </message>
    <message>
        <source>All servers</source>
        <translation>Seva zote</translation>
    </message>
    <message>
        <source>Favourites</source>
        <translation>Vipendwa</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Mipangilio</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Akaunti</translation>
    </message>
    <message>
        <source>Expires</source>
        <translation>Inaisha</translation>
    </message>
    <message>
        <source>Never</source>
        <translation>Haiishi</translation>
    </message>
    <message>
        <source>Plans and payment</source>
        <translation>Vifurushi na malipo</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Lugha</translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>Mwonekano</translation>
    </message>
    <message>
        <source>System</source>
        <translation>Kama mfumo</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Mwanga</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Giza</translation>
    </message>
    <message>
        <source>Kill switch</source>
        <translation>Kinga ya VPN ikikatika</translation>
    </message>
    <message>
        <source>Kill switch (Always-on VPN)</source>
        <translation>Kinga ya VPN ikikatika (Always-on VPN)</translation>
    </message>
    <message>
        <source>Blocks the internet if the VPN drops. In Android settings: tap the gear next to TavoVPN, turn on "Always-on VPN" and "Block connections without VPN".</source>
        <translation>Huzuia intaneti VPN ikikatika. Kwenye mipangilio ya Android: gusa alama ya gia karibu na TavoVPN, washa "Always-on VPN" na "Block connections without VPN".</translation>
    </message>
    <message>
        <source>Open Android VPN settings</source>
        <translation>Fungua mipangilio ya VPN ya Android</translation>
    </message>
    <message>
        <source>Reset connection</source>
        <translation>Weka upya muunganisho</translation>
    </message>
    <message>
        <source>Makes new keys for this computer. Use it if a server stops connecting.</source>
        <translation>Hutengeneza funguo mpya za kifaa hiki. Itumie kama seva imeacha kuunganisha.</translation>
    </message>
    <message>
        <source>Done. The next connection makes new keys.</source>
        <translation>Tayari. Muunganisho unaofuata utatengeneza funguo mpya.</translation>
    </message>
    <message>
        <source>Help and support</source>
        <translation>Msaada kwa wateja</translation>
    </message>
    <message>
        <source>Website</source>
        <translation>Tovuti</translation>
    </message>
    <message>
        <source>Sign out</source>
        <translation>Toka</translation>
    </message>
    <message>
        <source>Sign out of TavoVPN on this computer?</source>
        <translation>Utoke kwenye TavoVPN katika kifaa hiki?</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Toleo</translation>
    </message>
    <message>
        <source>VPN</source>
        <translation>VPN</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Zana</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Sawa</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Vifaa</translation>
    </message>
    <message>
        <source>Invite friends</source>
        <translation>Alika marafiki</translation>
    </message>
    <message>
        <source>On the website</source>
        <translation>Kwenye tovuti</translation>
    </message>
    <message>
        <source>Profile, password and two-step sign-in</source>
        <translation>Wasifu, nenosiri na kuingia kwa hatua mbili</translation>
    </message>
    <message>
        <source>Privacy policy</source>
        <translation>Sera ya faragha</translation>
    </message>
    <message>
        <source>Terms</source>
        <translation>Masharti</translation>
    </message>
    <message>
        <source>Delete my account</source>
        <translation>Futa akaunti yangu</translation>
    </message>
    <message>
        <source>On the website: Profile → Delete account</source>
        <translation>Kwenye tovuti: Wasifu → Futa akaunti</translation>
    </message>
    <message>
        <source>Your plan</source>
        <translation>Kifurushi chako</translation>
    </message>
    <message>
        <source>trial</source>
        <translation>majaribio</translation>
    </message>
    <message>
        <source>Check</source>
        <translation>Kagua</translation>
    </message>
    <message>
        <source>Monthly</source>
        <translation>Kila mwezi</translation>
    </message>
    <message>
        <source>Yearly</source>
        <translation>Kila mwaka</translation>
    </message>
    <message>
        <source>Yearly (save more)</source>
        <translation>Kila mwaka (okoa zaidi)</translation>
    </message>
    <message>
        <source>Most popular</source>
        <translation>Maarufu zaidi</translation>
    </message>
    <message>
        <source>Current</source>
        <translation>Unachotumia</translation>
    </message>
    <message>
        <source>Free</source>
        <translation>Bure</translation>
    </message>
    <message>
        <source>year</source>
        <translation>mwaka</translation>
    </message>
    <message>
        <source>month</source>
        <translation>mwezi</translation>
    </message>
    <message>
        <source>user / month</source>
        <translation>mtumiaji / mwezi</translation>
    </message>
    <message>
        <source>Business plans are paid on the website</source>
        <translation>Vifurushi vya Biashara hulipiwa kwenye tovuti</translation>
    </message>
    <message>
        <source>Get</source>
        <translation>Pata</translation>
    </message>
    <message>
        <source>Renew / extend</source>
        <translation>Ongeza muda</translation>
    </message>
    <message>
        <source>Pay with</source>
        <translation>Lipa kwa</translation>
    </message>
    <message>
        <source>Bank transfer</source>
        <translation>Uhamisho wa benki</translation>
    </message>
    <message>
        <source>Mobile money number</source>
        <translation>Namba ya pesa kwa simu</translation>
    </message>
    <message>
        <source>Enter the mobile money number that will pay.</source>
        <translation>Weka namba ya pesa kwa simu itakayolipa.</translation>
    </message>
    <message>
        <source>A PIN prompt will appear on that phone. Enter your PIN to pay.</source>
        <translation>Utapokea ujumbe wa kuweka PIN kwenye simu hiyo. Weka PIN yako ili kulipa.</translation>
    </message>
    <message>
        <source>Bank you paid from</source>
        <translation>Benki uliyotumia kulipa</translation>
    </message>
    <message>
        <source>Name on the account</source>
        <translation>Jina la mwenye akaunti</translation>
    </message>
    <message>
        <source>Reference on the bank slip</source>
        <translation>Namba ya kumbukumbu kwenye stakabadhi ya benki</translation>
    </message>
    <message>
        <source>Date paid</source>
        <translation>Tarehe ya malipo</translation>
    </message>
    <message>
        <source>Note (optional)</source>
        <translation>Maelezo (si lazima)</translation>
    </message>
    <message>
        <source>Send for checking</source>
        <translation>Tuma ihakikiwe</translation>
    </message>
    <message>
        <source>Pay</source>
        <translation>Lipa</translation>
    </message>
    <message>
        <source>Check your phone</source>
        <translation>Angalia simu yako</translation>
    </message>
    <message>
        <source>Waiting for the payment…</source>
        <translation>Tunasubiri malipo…</translation>
    </message>
    <message>
        <source>Close (it still counts when you pay)</source>
        <translation>Funga (ukilipa, malipo yatapokelewa)</translation>
    </message>
    <message>
        <source>Rename device</source>
        <translation>Badilisha jina la kifaa</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Badilisha jina</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Hifadhi</translation>
    </message>
    <message>
        <source>Remove device</source>
        <translation>Ondoa kifaa</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Ondoa</translation>
    </message>
    <message>
        <source>This is this computer: removing it signs TavoVPN out here.</source>
        <translation>Hiki ndicho kifaa unachotumia: ukikiondoa, TavoVPN itatoka kwenye akaunti hapa.</translation>
    </message>
    <message>
        <source>It is disconnected and its app is signed out.</source>
        <translation>Kitakatiwa muunganisho wa VPN na programu yake itatoka kwenye akaunti.</translation>
    </message>
    <message>
        <source>devices</source>
        <translation>vifaa</translation>
    </message>
    <message>
        <source>no limit on your plan</source>
        <translation>hakuna kikomo kwenye kifurushi chako</translation>
    </message>
    <message>
        <source>devices on your plan</source>
        <translation>vifaa kwenye kifurushi chako</translation>
    </message>
    <message>
        <source>this computer</source>
        <translation>kifaa hiki</translation>
    </message>
    <message>
        <source>Over the plan limit: cannot connect</source>
        <translation>Kimezidi kikomo cha kifurushi: hakiwezi kuunganishwa</translation>
    </message>
    <message>
        <source>Last used</source>
        <translation>Kilitumika mwisho</translation>
    </message>
    <message>
        <source>Friends get {0} days free. When they pay, you get {1} days free.</source>
        <translation>Marafiki wanapata siku {0} bure. Wakilipa, unapata siku {1} bure.</translation>
    </message>
    <message>
        <source>Copied</source>
        <translation>Imenakiliwa</translation>
    </message>
    <message>
        <source>Share another way</source>
        <translation>Shiriki kwa njia nyingine</translation>
    </message>
    <message>
        <source>Joined</source>
        <translation>Waliojiunga</translation>
    </message>
    <message>
        <source>Paid</source>
        <translation>Waliolipa</translation>
    </message>
    <message>
        <source>Days earned</source>
        <translation>Siku ulizopata</translation>
    </message>
    <message>
        <source>Friends</source>
        <translation>Marafiki</translation>
    </message>
    <message>
        <source>No friends yet. Share your code!</source>
        <translation>Bado huna marafiki. Shiriki msimbo wako!</translation>
    </message>
    <message>
        <source>days for you</source>
        <translation>siku kwako</translation>
    </message>
    <message>
        <source>Paid (yearly reward limit reached)</source>
        <translation>Amelipa (kikomo cha zawadi za mwaka kimefikiwa)</translation>
    </message>
    <message>
        <source>Joined, not paid yet</source>
        <translation>Amejiunga, bado hajalipa</translation>
    </message>
    <message>
        <source>Live chat</source>
        <translation>Gumzo la moja kwa moja</translation>
    </message>
    <message>
        <source>Talk to TavoVPN staff now</source>
        <translation>Ongea na wahudumu wa TavoVPN sasa</translation>
    </message>
    <message>
        <source>Your tickets</source>
        <translation>Maombi yako ya msaada</translation>
    </message>
    <message>
        <source>No tickets yet.</source>
        <translation>Bado huna maombi ya msaada.</translation>
    </message>
    <message>
        <source>New ticket</source>
        <translation>Ombi jipya la msaada</translation>
    </message>
    <message>
        <source>messages</source>
        <translation>jumbe</translation>
    </message>
    <message>
        <source>open</source>
        <translation>wazi</translation>
    </message>
    <message>
        <source>answered</source>
        <translation>limejibiwa</translation>
    </message>
    <message>
        <source>replied</source>
        <translation>jibu jipya</translation>
    </message>
    <message>
        <source>pending</source>
        <translation>linasubiri</translation>
    </message>
    <message>
        <source>closed</source>
        <translation>limefungwa</translation>
    </message>
    <message>
        <source>Topic</source>
        <translation>Mada</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Maswali ya jumla</translation>
    </message>
    <message>
        <source>Billing</source>
        <translation>Malipo</translation>
    </message>
    <message>
        <source>Technical</source>
        <translation>Kiufundi</translation>
    </message>
    <message>
        <source>Subject</source>
        <translation>Kichwa cha ujumbe</translation>
    </message>
    <message>
        <source>Describe the problem</source>
        <translation>Eleza tatizo</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Tuma</translation>
    </message>
    <message>
        <source>Close ticket</source>
        <translation>Funga ombi</translation>
    </message>
    <message>
        <source>Reply to open it again</source>
        <translation>Jibu ili kulifungua tena</translation>
    </message>
    <message>
        <source>Write a reply</source>
        <translation>Andika jibu</translation>
    </message>
    <message>
        <source>Staff online</source>
        <translation>Wahudumu wapo mtandaoni</translation>
    </message>
    <message>
        <source>Offline: we reply here and by email</source>
        <translation>Hatupo mtandaoni: tutajibu hapa na kwa barua pepe</translation>
    </message>
    <message>
        <source>End chat</source>
        <translation>Maliza gumzo</translation>
    </message>
    <message>
        <source>Write your question. A TavoVPN staff member will answer.</source>
        <translation>Andika swali lako. Mhudumu wa TavoVPN atakujibu.</translation>
    </message>
    <message>
        <source>Write a message</source>
        <translation>Andika ujumbe</translation>
    </message>
    <message>
        <source>Protection tools</source>
        <translation>Zana za ulinzi</translation>
    </message>
    <message>
        <source>Scam number check</source>
        <translation>Kagua namba za matapeli</translation>
    </message>
    <message>
        <source>Check a phone number before you send money</source>
        <translation>Kagua namba ya simu kabla ya kutuma pesa</translation>
    </message>
    <message>
        <source>Link check</source>
        <translation>Kagua kiungo</translation>
    </message>
    <message>
        <source>Check a link before you open it</source>
        <translation>Kagua kiungo kabla ya kukifungua</translation>
    </message>
    <message>
        <source>Speed test</source>
        <translation>Kipimo cha kasi</translation>
    </message>
    <message>
        <source>Ping, download and upload</source>
        <translation>Ping, kupakua na kupakia</translation>
    </message>
    <message>
        <source>Am I protected?</source>
        <translation>Je, nimelindwa?</translation>
    </message>
    <message>
        <source>See the IP address websites see</source>
        <translation>Ona anwani ya IP ambayo tovuti zinaiona</translation>
    </message>
    <message>
        <source>Someone asks you to send money? Check their number first.</source>
        <translation>Kuna mtu anakuomba umtumie pesa? Kagua namba yake kwanza.</translation>
    </message>
    <message>
        <source>Phone number</source>
        <translation>Namba ya simu</translation>
    </message>
    <message>
        <source>Danger: reported as a scam. Do not send money.</source>
        <translation>Hatari: imeripotiwa kuwa ni ya tapeli. Usitume pesa.</translation>
    </message>
    <message>
        <source>Be careful: this number has reports.</source>
        <translation>Kuwa makini: namba hii imeripotiwa.</translation>
    </message>
    <message>
        <source>No scam reports for this number.</source>
        <translation>Hakuna ripoti za utapeli kuhusu namba hii.</translation>
    </message>
    <message>
        <source>reports</source>
        <translation>ripoti</translation>
    </message>
    <message>
        <source>Got a link by SMS or WhatsApp? Paste it here before opening it.</source>
        <translation>Umetumiwa kiungo kwa SMS au WhatsApp? Kibandike hapa kabla ya kukifungua.</translation>
    </message>
    <message>
        <source>Link</source>
        <translation>Kiungo</translation>
    </message>
    <message>
        <source>Dangerous: do not open it.</source>
        <translation>Hatari: usikifungue.</translation>
    </message>
    <message>
        <source>Be careful with this link.</source>
        <translation>Kuwa makini na kiungo hiki.</translation>
    </message>
    <message>
        <source>No warning signs found.</source>
        <translation>Hakuna dalili za hatari zilizoonekana.</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Unganisha</translation>
    </message>
    <message>
        <source>A test uses about 50–150 MB of data. On mobile data this counts against your bundle.</source>
        <translation>Kipimo kinatumia takriban MB 50–150 za data. Ukiwa kwenye data ya simu, zinakatwa kwenye bando lako.</translation>
    </message>
    <message>
        <source>Ping</source>
        <translation>Ping</translation>
    </message>
    <message>
        <source>Testing</source>
        <translation>Inapima</translation>
    </message>
    <message>
        <source>Start the test</source>
        <translation>Anza kupima</translation>
    </message>
    <message>
        <source>The speed test stopped</source>
        <translation>Kipimo cha kasi kimesimama</translation>
    </message>
    <message>
        <source>Testing through TavoVPN.</source>
        <translation>Inapima kupitia TavoVPN.</translation>
    </message>
    <message>
        <source>Testing without the VPN.</source>
        <translation>Inapima bila VPN.</translation>
    </message>
    <message>
        <source>Earlier tests</source>
        <translation>Vipimo vya awali</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Muunganisho</translation>
    </message>
    <message>
        <source>Connect when the app opens</source>
        <translation>Unganisha pindi programu inapofunguliwa</translation>
    </message>
    <message>
        <source>Split tunnelling</source>
        <translation>Programu nje ya VPN</translation>
    </message>
    <message>
        <source>All apps use the VPN</source>
        <translation>Programu zote zinatumia VPN</translation>
    </message>
    <message>
        <source>apps skip the VPN</source>
        <translation>programu hazipitii VPN</translation>
    </message>
    <message>
        <source>Pro, Premium and Business plans</source>
        <translation>Vifurushi vya Pro, Premium na Biashara</translation>
    </message>
    <message>
        <source>Chosen apps skip the VPN and use your normal internet, for example mobile money or banking apps.</source>
        <translation>Programu ulizochagua hazipitii VPN na zinatumia intaneti yako ya kawaida, kwa mfano programu za pesa kwa simu au za benki.</translation>
    </message>
    <message>
        <source>Search apps</source>
        <translation>Tafuta programu</translation>
    </message>
    <message>
        <source>Quick Settings button</source>
        <translation>Kitufe cha mipangilio ya haraka</translation>
    </message>
    <message>
        <source>Pull down the notification bar, tap the pencil and drag TavoVPN in. One tap turns the VPN on or off.</source>
        <translation>Vuta chini upau wa arifa, gusa alama ya penseli kisha buruta TavoVPN ndani. Ukigusa mara moja, VPN inawaka au kuzima.</translation>
    </message>
    <message>
        <source>Always on: while TavoVPN is connected, Windows blocks any internet traffic outside the VPN. The VPN keeps running when you close this window.</source>
        <translation>Imewashwa kila wakati: TavoVPN ikiwa imeunganishwa, Windows huzuia mawasiliano yoyote ya intaneti nje ya VPN. VPN inaendelea kufanya kazi hata ukifunga dirisha hili.</translation>
    </message>
    <message>
        <source>Setting up the VPN on this computer (first time only)…</source>
        <translation>Inaandaa VPN kwenye kompyuta hii (mara ya kwanza tu)…</translation>
    </message>
    <message>
        <source>Windows asks for permission to change the network. Choose Yes.</source>
        <translation>Windows inaomba ruhusa ya kubadilisha mtandao. Chagua Yes (Ndiyo).</translation>
    </message>
    <message>
        <source>Windows did not get permission, so nothing changed. Press Connect again and choose Yes.</source>
        <translation>Windows haikupata ruhusa, kwa hiyo hakuna kilichobadilika. Bonyeza Unganisha tena kisha uchague Yes (Ndiyo).</translation>
    </message>
    <message>
        <source>Windows did not get permission, so the VPN is still on.</source>
        <translation>Windows haikupata ruhusa, kwa hiyo VPN bado imewashwa.</translation>
    </message>
    <message>
        <source>Windows did not get permission, so you are still signed in. Try again and choose Yes.</source>
        <translation>Windows haikupata ruhusa, kwa hiyo bado umeingia. Jaribu tena kisha uchague Yes (Ndiyo).</translation>
    </message>
    <message>
        <source>Your free session has ended. Press Disconnect.</source>
        <translation>Kipindi chako cha bure kimeisha. Bonyeza Kata.</translation>
    </message>
    <message>
        <source>TavoVPN needs NetworkManager on Linux (Ubuntu and Mint have it). Install it with: sudo apt install network-manager</source>
        <translation>TavoVPN inahitaji NetworkManager kwenye Linux (Ubuntu na Mint zinayo). Isakinishe kwa: sudo apt install network-manager</translation>
    </message>
    <message>
        <source>Could not set up the VPN on this computer. Check the internet and try again.</source>
        <translation>Imeshindwa kuandaa VPN kwenye kompyuta hii. Angalia intaneti kisha ujaribu tena.</translation>
    </message>
    <message>
        <source>Dedicated IP</source>
        <translation>IP maalum</translation>
    </message>
    <message>
        <source>Your own IP address that nobody else uses: fewer captchas and blocks, and it can be allowed at work or by your bank.</source>
        <translation>Anwani yako ya IP isiyotumiwa na mtu mwingine: captcha na vizuizi vichache, na inaweza kuruhusiwa kazini au na benki yako.</translation>
    </message>
    <message>
        <source>Choose the country</source>
        <translation>Chagua nchi</translation>
    </message>
    <message>
        <source>Get a dedicated IP</source>
        <translation>Pata IP maalum</translation>
    </message>
    <message>
        <source>Plans are managed in your TavoVPN account.</source>
        <translation>Vifurushi vinasimamiwa kwenye akaunti yako ya TavoVPN.</translation>
    </message>
    <message>
        <source>Continue with Google</source>
        <translation>Endelea na Google</translation>
    </message>
    <message>
        <source>Signing in with Google did not work</source>
        <translation>Kuingia kwa Google hakukufanikiwa</translation>
    </message>
    <message>
        <source>or</source>
        <translation>au</translation>
    </message>
    <message>
        <source>Google did not give a sign-in token. Please try again.</source>
        <translation>Google haikutoa tokeni ya kuingia. Tafadhali jaribu tena.</translation>
    </message>
    <message>
        <source>Protected. Tap to open TavoVPN.</source>
        <translation>Umelindwa. Gusa ili kufungua TavoVPN.</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Kata</translation>
    </message>
    <message>
        <source>VPN status</source>
        <translation>Hali ya VPN</translation>
    </message>
    <message>
        <source>Free bundle today</source>
        <translation>Bando la bure la leo</translation>
    </message>
    <message>
        <source>Bonus</source>
        <translation>Ziada</translation>
    </message>
    <message>
        <source>Sessions of</source>
        <translation>Vipindi vya</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>dakika</translation>
    </message>
    <message>
        <source>Dharura</source>
        <translation>Dharura</translation>
    </message>
    <message>
        <source>Streak</source>
        <translation>Mfululizo</translation>
    </message>
    <message>
        <source>days in a row</source>
        <translation>siku mfululizo</translation>
    </message>
    <message>
        <source>day(s) of Pro free</source>
        <translation>siku za Pro bure</translation>
    </message>
    <message>
        <source>Invite a friend: +1 GB</source>
        <translation>Alika rafiki: +GB 1</translation>
    </message>
    <message>
        <source>Minutes left</source>
        <translation>Dakika zilizobaki</translation>
    </message>
    <message>
        <source>Your free session ends in 5 minutes.</source>
        <translation>Kipindi chako cha bure kinaisha baada ya dakika 5.</translation>
    </message>
    <message>
        <source>Your free session has ended</source>
        <translation>Kipindi chako cha bure kimeisha</translation>
    </message>
    <message>
        <source>Your free session has ended. Open TavoVPN to connect again.</source>
        <translation>Kipindi chako cha bure kimeisha. Fungua TavoVPN kuunganisha tena.</translation>
    </message>
    <message>
        <source>Dharura already used today</source>
        <translation>Dharura imeshatumika leo</translation>
    </message>
    <message>
        <source>Today's free bundle is used up</source>
        <translation>Bando la bure la leo limekwisha</translation>
    </message>
    <message>
        <source>You still have</source>
        <translation>Bado una</translation>
    </message>
    <message>
        <source>today. Connect again for another session.</source>
        <translation>leo. Unganisha tena upate kipindi kingine.</translation>
    </message>
    <message>
        <source>Choose how to continue:</source>
        <translation>Chagua jinsi ya kuendelea:</translation>
    </message>
    <message>
        <source>Connect again</source>
        <translation>Unganisha tena</translation>
    </message>
    <message>
        <source>Another free session</source>
        <translation>Kipindi kingine cha bure</translation>
    </message>
    <message>
        <source>minutes now</source>
        <translation>dakika sasa hivi</translation>
    </message>
    <message>
        <source>Once a day, for something urgent</source>
        <translation>Mara moja kwa siku, kwa jambo la dharura</translation>
    </message>
    <message>
        <source>No limits, nothing to pay</source>
        <translation>Bila kikomo, bila kulipa</translation>
    </message>
    <message>
        <source>Pro for a week</source>
        <translation>Pro kwa wiki moja</translation>
    </message>
    <message>
        <source>No daily limit, all servers</source>
        <translation>Bila kikomo cha kila siku, seva zote</translation>
    </message>
    <message>
        <source>When they join and confirm their email</source>
        <translation>Akijiunga na kuthibitisha barua pepe yake</translation>
    </message>
    <message>
        <source>Come back tomorrow</source>
        <translation>Rudi kesho</translation>
    </message>
    <message>
        <source>Weekly</source>
        <translation>Kila wiki</translation>
    </message>
    <message>
        <source>week</source>
        <translation>wiki</translation>
    </message>
    <message>
        <source>Protection</source>
        <translation>Ulinzi</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Imezimwa</translation>
    </message>
    <message>
        <source>Nothing is blocked.</source>
        <translation>Hakuna kinachozuiwa.</translation>
    </message>
    <message>
        <source>Scam &amp; malware protection</source>
        <translation>Ulinzi dhidi ya utapeli na programu hasidi</translation>
    </message>
    <message>
        <source>Blocks malware, phishing and scam websites.</source>
        <translation>Huzuia programu hasidi, tovuti za kuiba taarifa na za utapeli.</translation>
    </message>
    <message>
        <source>Ads &amp; trackers too (okoa bando)</source>
        <translation>Na matangazo na wafuatiliaji (okoa bando)</translation>
    </message>
    <message>
        <source>Pages load faster and use less mobile data.</source>
        <translation>Kurasa zinafunguka haraka zaidi na zinatumia data kidogo.</translation>
    </message>
    <message>
        <source>Family protection</source>
        <translation>Ulinzi wa familia</translation>
    </message>
    <message>
        <source>Everything above, plus adult websites blocked.</source>
        <translation>Yote yaliyo juu, pamoja na kuzuia tovuti za watu wazima.</translation>
    </message>
    <message>
        <source>Pro and up.</source>
        <translation>Pro na zaidi.</translation>
    </message>
    <message>
        <source>Saved. It applies right away.</source>
        <translation>Imehifadhiwa. Inafanya kazi sasa hivi.</translation>
    </message>
    <message>
        <source>Ads and trackers blocked</source>
        <translation>Inazuia matangazo na wafuatiliaji</translation>
    </message>
    <message>
        <source>Click to cancel</source>
        <translation>Bonyeza ili kughairi</translation>
    </message>
    <message>
        <source>No server matches your search.</source>
        <translation>Hakuna seva inayolingana na utafutaji wako.</translation>
    </message>
    <message>
        <source>Clear search</source>
        <translation>Futa utafutaji</translation>
    </message>
    <message>
        <source>You signed in with a recovery code, which cannot be used again. Recovery codes left: {0}.</source>
        <translation>Umeingia kwa msimbo wa kurejesha, ambao hauwezi kutumika tena. Misimbo ya kurejesha iliyobaki: {0}.</translation>
    </message>
    <message>
        <source>Enter the code to continue.</source>
        <translation>Weka msimbo ili kuendelea.</translation>
    </message>
    <message>
        <source>No web browser opened. Open this address yourself:</source>
        <translation>Hakuna kivinjari kilichofunguka. Fungua anwani hii mwenyewe:</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Nakili</translation>
    </message>
    <message>
        <source>Connection unstable</source>
        <translation>Muunganisho si thabiti</translation>
    </message>
    <message>
        <source>No connection through the VPN</source>
        <translation>Hakuna muunganisho kupitia VPN</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation>Unganisha upya</translation>
    </message>
    <message>
        <source>Sessions of {0} minute</source>
        <translation>Vipindi vya dakika {0}</translation>
    </message>
    <message>
        <source>Sessions of {0} minutes</source>
        <translation>Vipindi vya dakika {0}</translation>
    </message>
    <message>
        <source>Dharura: {0} minute</source>
        <translation>Dharura: dakika {0}</translation>
    </message>
    <message>
        <source>Dharura: {0} minutes</source>
        <translation>Dharura: dakika {0}</translation>
    </message>
    <message>
        <source>Dharura: {0} minute now</source>
        <translation>Dharura: dakika {0} sasa hivi</translation>
    </message>
    <message>
        <source>Dharura: {0} minutes now</source>
        <translation>Dharura: dakika {0} sasa hivi</translation>
    </message>
    <message>
        <source>Streak: {0}/{1} days in a row → {2} day of Pro free</source>
        <translation>Mfululizo: siku {0} kati ya {1} → siku {2} ya Pro bure</translation>
    </message>
    <message>
        <source>Streak: {0}/{1} days in a row → {2} days of Pro free</source>
        <translation>Mfululizo: siku {0} kati ya {1} → siku {2} za Pro bure</translation>
    </message>
    <message>
        <source>You still have {0} today. Connect again for another session.</source>
        <translation>Bado una {0} leo. Unganisha tena upate kipindi kingine.</translation>
    </message>
    <message>
        <source>Paid: +{0} day for you</source>
        <translation>Amelipa: siku {0} zaidi kwako</translation>
    </message>
    <message>
        <source>Paid: +{0} days for you</source>
        <translation>Amelipa: siku {0} zaidi kwako</translation>
    </message>
    <message>
        <source>{0} message</source>
        <translation>ujumbe {0}</translation>
    </message>
    <message>
        <source>{0} messages</source>
        <translation>jumbe {0}</translation>
    </message>
    <message>
        <source>{0} / {1} devices on your plan</source>
        <translation>Vifaa {0} / {1} kwenye kifurushi chako</translation>
    </message>
    <message>
        <source>{0} device · no limit on your plan</source>
        <translation>Kifaa {0} · hakuna kikomo kwenye kifurushi chako</translation>
    </message>
    <message>
        <source>{0} devices · no limit on your plan</source>
        <translation>Vifaa {0} · hakuna kikomo kwenye kifurushi chako</translation>
    </message>
    <message>
        <source>Could not reach the test server. Check your connection.</source>
        <translation>Imeshindwa kufikia seva ya kipimo. Kagua muunganisho wako.</translation>
    </message>
    <message>
        <source>The connection took too long to open.</source>
        <translation>Muunganisho umechukua muda mrefu mno kufunguka.</translation>
    </message>
    <message>
        <source>The network stopped sending data.</source>
        <translation>Mtandao umeacha kutuma data.</translation>
    </message>
    <message>
        <source>The network is too slow to finish the test.</source>
        <translation>Mtandao ni wa polepole mno kukamilisha kipimo.</translation>
    </message>
    <message>
        <source>The test server sent an answer that cannot be read.</source>
        <translation>Seva ya kipimo imetuma jibu lisilosomeka.</translation>
    </message>
    <message>
        <source>The test was stopped.</source>
        <translation>Kipimo kimesimamishwa.</translation>
    </message>
    <message>
        <source>Check again</source>
        <translation>Kagua tena</translation>
    </message>
    <message>
        <source>{0} reports</source>
        <translation>Ripoti {0}</translation>
    </message>
    <message>
        <source>{0} report</source>
        <translation>Ripoti {0}</translation>
    </message>
    <message>
        <source>Report this number</source>
        <translation>Ripoti namba hii</translation>
    </message>
    <message>
        <source>What happened?</source>
        <translation>Nini kilitokea?</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>Ripoti</translation>
    </message>
    <message>
        <source>Money "sent by mistake"</source>
        <translation>Pesa “zilizotumwa kimakosa”</translation>
    </message>
    <message>
        <source>Fake prize or promotion</source>
        <translation>Zawadi au promosheni ya uongo</translation>
    </message>
    <message>
        <source>Pretends to be a bank, agent or official</source>
        <translation>Anajifanya benki, wakala au afisa</translation>
    </message>
    <message>
        <source>Fake loan</source>
        <translation>Mkopo wa uongo</translation>
    </message>
    <message>
        <source>Fake job offer</source>
        <translation>Ajira ya uongo</translation>
    </message>
    <message>
        <source>Other fraud</source>
        <translation>Utapeli mwingine</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Rudi nyuma</translation>
    </message>
    <message>
        <source>Previous month</source>
        <translation>Mwezi uliopita</translation>
    </message>
    <message>
        <source>Next month</source>
        <translation>Mwezi ujao</translation>
    </message>
    <message>
        <source>Add {0} to favourites</source>
        <translation>Ongeza {0} kwenye vipendwa</translation>
    </message>
    <message>
        <source>Remove {0} from favourites</source>
        <translation>Ondoa {0} kwenye vipendwa</translation>
    </message>
    <message>
        <source>{0} MB</source>
        <translation>MB {0}</translation>
    </message>
    <message>
        <source>Enter a name for the device.</source>
        <translation>Weka jina la kifaa.</translation>
    </message>
    <message>
        <source>The name is too long (at most {0} characters).</source>
        <translation>Jina ni refu mno (herufi {0} zisizidi).</translation>
    </message>
    <message>
        <source>This address cannot be opened here. It is not a web page:</source>
        <translation>Anwani hii haiwezi kufunguliwa hapa. Si ukurasa wa wavuti:</translation>
    </message>
    <message>
        <source>We are checking your transfer</source>
        <translation>Tunakagua uhamisho wako</translation>
    </message>
    <message>
        <source>We are matching your transfer with the bank. This usually takes less than one working day.</source>
        <translation>Tunalinganisha uhamisho wako na taarifa za benki. Kwa kawaida huchukua chini ya siku moja ya kazi.</translation>
    </message>
    <message>
        <source>Checking the transfer…</source>
        <translation>Tunakagua uhamisho…</translation>
    </message>
    <message>
        <source>Close (we keep checking)</source>
        <translation>Funga (tutaendelea kukagua)</translation>
    </message>
    <message>
        <source>Payment reference</source>
        <translation>Namba ya kumbukumbu ya malipo</translation>
    </message>
    <message>
        <source>Quote it if you contact us about this payment.</source>
        <translation>Itaje ukiwasiliana nasi kuhusu malipo haya.</translation>
    </message>
    <message>
        <source>Your payment was sent. We are checking it.</source>
        <translation>Malipo yako yametumwa. Tunayakagua.</translation>
    </message>
    <message>
        <source>The VPN helper did not understand the request. Install TavoVPN again.</source>
        <translation>Programu saidizi ya VPN haikuelewa ombi. Sakinisha TavoVPN upya.</translation>
    </message>
    <message>
        <source>The connection settings were refused. Click Reset connection under Account, then connect again.</source>
        <translation>Mipangilio ya muunganisho imekataliwa. Bonyeza Weka upya muunganisho kwenye Akaunti, kisha uunganishe tena.</translation>
    </message>
    <message>
        <source>WireGuard could not be installed on this computer.</source>
        <translation>WireGuard haikuweza kusakinishwa kwenye kifaa hiki.</translation>
    </message>
    <message>
        <source>The VPN could not be changed on this computer. Try again.</source>
        <translation>VPN haikuweza kubadilishwa kwenye kifaa hiki. Jaribu tena.</translation>
    </message>
    <message>
        <source>The VPN helper could not get administrator rights.</source>
        <translation>Programu saidizi ya VPN haikupata haki za msimamizi.</translation>
    </message>
    <message>
        <source>The VPN's DNS settings cannot be applied: this computer needs systemd-resolved or resolvconf.</source>
        <translation>Mipangilio ya DNS ya VPN haiwezi kutumika: kifaa hiki kinahitaji systemd-resolved au resolvconf.</translation>
    </message>
    <message>
        <source>No password prompt could be shown (no authentication agent is running), or this user may not change the network.</source>
        <translation>Hakuna dirisha la kuomba nenosiri lililoweza kuonyeshwa (hakuna programu ya uthibitishaji inayofanya kazi), au mtumiaji huyu haruhusiwi kubadilisha mtandao.</translation>
    </message>
    <message>
        <source>The VPN helper stopped with code {0}.</source>
        <translation>Programu saidizi ya VPN imesimama kwa msimbo {0}.</translation>
    </message>
    <message>
        <source>The program {0} could not be started.</source>
        <translation>Programu {0} haikuweza kuanzishwa.</translation>
    </message>
    <message>
        <source>The program {0} did not answer in time.</source>
        <translation>Programu {0} haikujibu kwa wakati.</translation>
    </message>
    <message>
        <source>This computer has no way to run the VPN.</source>
        <translation>Kifaa hiki hakina njia ya kuendesha VPN.</translation>
    </message>
    <message>
        <source>The VPN's keys could not be made.</source>
        <translation>Funguo za VPN hazikuweza kutengenezwa.</translation>
    </message>
    <message>
        <source>The system asks for your password to change the network. Enter it to continue.</source>
        <translation>Mfumo unaomba nenosiri lako ili kubadilisha mtandao. Liweke ili uendelee.</translation>
    </message>
    <message>
        <source>The system did not get your password, so nothing changed. Click Connect again and enter it.</source>
        <translation>Mfumo haukupata nenosiri lako, kwa hiyo hakuna kilichobadilika. Bonyeza Unganisha tena kisha uliweke.</translation>
    </message>
    <message>
        <source>The system did not get your password, so the VPN is still on.</source>
        <translation>Mfumo haukupata nenosiri lako, kwa hiyo VPN bado imewashwa.</translation>
    </message>
    <message>
        <source>The system did not get your password, so you are still signed in. Try again and enter it.</source>
        <translation>Mfumo haukupata nenosiri lako, kwa hiyo bado umeingia. Jaribu tena kisha uliweke.</translation>
    </message>
    <message>
        <source>Always on: while TavoVPN is connected, this computer sends all its internet traffic through the VPN. The VPN keeps running when you close this window.</source>
        <translation>Imewashwa kila wakati: TavoVPN ikiwa imeunganishwa, kifaa hiki hupitisha mawasiliano yake yote ya intaneti kwenye VPN. VPN inaendelea kufanya kazi hata ukifunga dirisha hili.</translation>
    </message>
    <message>
        <source>Could not sign out on this computer</source>
        <translation>Imeshindwa kutoka kwenye akaunti katika kifaa hiki</translation>
    </message>
    <message>
        <source>{0} GB</source>
        <translation>GB {0}</translation>
    </message>
    <message>
        <source>{0} B</source>
        <translation>B {0}</translation>
    </message>
    <message>
        <source>{0} KB</source>
        <translation>KB {0}</translation>
    </message>
    <message>
        <source>TavoVPN will not remember this sign-in: no keyring (secret service) is running on this computer to keep it safe. You will need to sign in again next time.</source>
        <translation>TavoVPN haitakumbuka kuingia huku: hakuna keyring (huduma ya siri) inayofanya kazi kwenye kifaa hiki ya kuhifadhi taarifa zako kwa usalama. Utahitaji kuingia tena wakati ujao.</translation>
    </message>
    <message>
        <source>Included: {0}</source>
        <translation>Imejumuishwa: {0}</translation>
    </message>
    <message>
        <source>Not included: {0}</source>
        <translation>Haijajumuishwa: {0}</translation>
    </message>
    <message>
        <source>Options for {0}</source>
        <translation>Chaguo za {0}</translation>
    </message>
    <message>
        <source>Copy the invite code {0}</source>
        <translation>Nakili msimbo wa mwaliko {0}</translation>
    </message>
</context>
</TS>
