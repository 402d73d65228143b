<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="lt_LT">
<context>
    <name>Charsets</name>
    <message>
        <source>Autodetect Lithuanian charset</source>
        <translation>Automatiškai nustatyti lietuvišką koduotę</translation>
    </message>
    <message>
        <source>ASCII</source>
        <translation>ASCII</translation>
    </message>
    <message>
        <source>772 / Lithuanian Standard LST 1284:1993 (Lithuanian and Russian characters) ; 774 / Lithuanian Standard LST 1283:1993 (Lithuanian and English characters) ; 775 (Microsoft)</source>
        <translation>772 / Lietuvos standartas LST 1284:1993 (lietuviškos ir rusiškos raidės) ; 774 / Lietuvos standartas LST 1283:1993 (lietuviškos ir angliškos raidės) ; 775 (Microsoft)</translation>
    </message>
    <message>
        <source>770 / IBM Baltic / Lithuanian Standard RST 1095-89</source>
        <translation>770 / IBM Baltic / Lietuvos standartas RST 1095-89</translation>
    </message>
    <message>
        <source>771 / KBL / Baltic Amadeus (Lithuanian and Russian characters) ; 773 Lithuanian (mix of 771 and 775)</source>
        <translation>771 / KBL / Baltic Amadeus (lietuviškos ir rusiškos raidės) ; 773 (lietuvių; 771 ir 775 mišinys)</translation>
    </message>
    <message>
        <source>Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13</source>
        <translation>Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13</translation>
    </message>
    <message>
        <source>Latin-4 / ISO-8859-4 ; Latin-6 / ISO-8859-10</source>
        <translation>Latin-4 / ISO-8859-4 ; Latin-6 / ISO-8859-10</translation>
    </message>
    <message>
        <source>UTF-8 BOM (byte order mark)</source>
        <translation>UTF-8 BOM (baitų tvarkos žymė)</translation>
    </message>
    <message>
        <source>UTF-8</source>
        <translation>UTF-8</translation>
    </message>
    <message>
        <source>ASCII (Lithuanian letters without diacritics)</source>
        <translation>ASCII (lietuviškos raidės be diakritinių ženklų)</translation>
    </message>
    <message>
        <source>771 / KBL / Baltic Amadeus (Lithuanian and Russian characters)</source>
        <translation>771 / KBL / Baltic Amadeus (lietuviškos ir rusiškos raidės)</translation>
    </message>
    <message>
        <source>772 / Lithuanian Standard LST 1284:1993 (Lithuanian and Russian characters)</source>
        <translation>772 / Lietuvos standartas LST 1284:1993 (lietuviškos ir rusiškos raidės)</translation>
    </message>
    <message>
        <source>773 Lithuanian (mix of 771 and 775)</source>
        <translation>773 (lietuvių; 771 ir 775 mišinys)</translation>
    </message>
    <message>
        <source>774 / Lithuanian Standard LST 1283:1993 (Lithuanian and English characters)</source>
        <translation>774 / Lietuvos standartas LST 1283:1993 (lietuviškos ir angliškos raidės)</translation>
    </message>
    <message>
        <source>775 (Microsoft)</source>
        <translation>775 (Microsoft)</translation>
    </message>
    <message>
        <source>Windows-1257 / IBM Baltic RIM</source>
        <translation>Windows-1257 / IBM Baltic RIM</translation>
    </message>
    <message>
        <source>Latin-7 / ISO-8859-13</source>
        <translation>Latin-7 / ISO-8859-13</translation>
    </message>
    <message>
        <source>Latin-4 / ISO-8859-4</source>
        <translation>Latin-4 / ISO-8859-4</translation>
    </message>
    <message>
        <source>Latin-6 / ISO-8859-10</source>
        <translation>Latin-6 / ISO-8859-10</translation>
    </message>
    <message>
        <source>UTF-16 little-endian</source>
        <translation>UTF-16 (jaunesnysis baitas pirmas)</translation>
    </message>
    <message>
        <source>UTF-16 big-endian</source>
        <translation>UTF-16 (vyresnysis baitas pirmas)</translation>
    </message>
</context>
<context>
    <name>ConversionReport</name>
    <message>
        <source>Characters not representable in %1: %2 (first at line %3, column %4)</source>
        <translation>Simbolių, kurių nėra koduotėje %1: %2 (pirmasis – %3 eilutės %4 stulpelyje)</translation>
    </message>
    <message>
        <source>Invalid %1 bytes: %2 (first at line %3, column %4)</source>
        <translation>Netinkamų %1 baitų: %2 (pirmasis – %3 eilutės %4 stulpelyje)</translation>
    </message>
    <message>
        <source>Not converted: the input file is UTF-32, which Varnok does not convert:<byte value="xd"/>
%1</source>
        <translation>Nekonvertuota: įvesties failas yra UTF-32, o tokių Varnok nekonvertuoja:<byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>Not converted: the input file is binary data, not text:<byte value="xd"/>
%1</source>
        <translation>Nekonvertuota: įvesties failas yra dvejetainiai duomenys, ne tekstas:<byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>Not converted: the input file is in no charset Varnok can tell:<byte value="xd"/>
%1<byte value="xd"/>
Choose its charset in the input charset list.</source>
        <translation>Nekonvertuota: Varnok neatpažįsta įvesties failo koduotės:<byte value="xd"/>
%1<byte value="xd"/>
Pasirinkite jo koduotę įvesties failo koduočių sąraše.</translation>
    </message>
    <message>
        <source>Repaired double-encoded text (read as %1 once too often)</source>
        <translation>Ištaisytas dukart užkoduotas tekstas (kartą per daug perskaitytas kaip %1)</translation>
    </message>
    <message>
        <source>Read in two charsets: %1</source>
        <translation>Perskaityta dviem koduotėmis: %1</translation>
    </message>
    <message>
        <source>Repaired double-encoded text (read as %1 twice too often)</source>
        <translation>Ištaisytas dukart užkoduotas tekstas (du kartus per daug perskaitytas kaip %1)</translation>
    </message>
    <message>
        <source>Repaired double-encoded text (read as %1 and then as %2 too often)</source>
        <translation>Ištaisytas dukart užkoduotas tekstas (per daug kartų perskaitytas kaip %1, paskui kaip %2)</translation>
    </message>
    <message>
        <source>utf-32 (not supported)</source>
        <translation>utf-32 (nepalaikoma)</translation>
    </message>
    <message>
        <source>binary</source>
        <translation>dvejetainiai duomenys</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>neatpažinta</translation>
    </message>
    <message>
        <source>%1, double-encoded via %2</source>
        <translation>%1, dukart užkoduota (per klaidą perskaityta kaip %2)</translation>
    </message>
    <message>
        <source>%1, double-encoded twice via %2</source>
        <translation>%1, triskart užkoduota (du kartus perskaityta kaip %2)</translation>
    </message>
    <message>
        <source>%1, double-encoded via %2 then %3</source>
        <translation>%1, triskart užkoduota (perskaityta kaip %2, paskui kaip %3)</translation>
    </message>
    <message>
        <source>sure</source>
        <translation>patikimai</translation>
    </message>
    <message>
        <source>likely</source>
        <translation>tikėtina</translation>
    </message>
    <message>
        <source>guess</source>
        <translation>spėjama</translation>
    </message>
    <message>
        <source>Other characters changed or dropped: %1 (&quot;Convert all characters&quot; keeps them)</source>
        <translation>Kitų simbolių pakeista arba išmesta: %1 (juos išlaiko „Konvertuoti visus simbolius“)</translation>
    </message>
</context>
<context>
    <name>MessageDialog</name>
    <message>
        <source>Information</source>
        <translation>Informacija</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Klaida</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Klausimas</translation>
    </message>
</context>
<context>
    <name>Preview</name>
    <message>
        <source>No preview: the input file does not exist.</source>
        <translation>Peržiūra negalima: įvesties failo nėra.</translation>
    </message>
    <message>
        <source>No preview: the input file cannot be read (%1).</source>
        <translation>Peržiūra negalima: nepavyko perskaityti įvesties failo (%1).</translation>
    </message>
    <message>
        <source>Detected charset: %1 (Lithuanian letters only).</source>
        <translation>Nustatyta koduotė: %1 (tik lietuviškos raidės).</translation>
    </message>
    <message>
        <source>Read as %1 (Lithuanian letters only).</source>
        <translation>Skaitoma kaip %1 (tik lietuviškos raidės).</translation>
    </message>
    <message>
        <source>Only the beginning of the file is shown.</source>
        <translation>Rodoma tik failo pradžia.</translation>
    </message>
    <message>
        <source>UTF-32: Varnok does not convert it.</source>
        <translation>UTF-32: tokių failų Varnok nekonvertuoja.</translation>
    </message>
    <message>
        <source>Binary data, not text: it would not be converted.</source>
        <translation>Dvejetainiai duomenys, ne tekstas: failas nebūtų konvertuotas.</translation>
    </message>
    <message>
        <source>Unknown charset: choose the input charset in the list. Shown as %1, the nearest guess.</source>
        <translation>Koduotė neatpažinta: pasirinkite ją įvesties failo koduočių sąraše. Rodoma kaip %1 – tai artimiausias spėjimas.</translation>
    </message>
    <message>
        <source>Detected charset: %1, %2.</source>
        <translation>Nustatyta koduotė: %1, %2.</translation>
    </message>
    <message>
        <source>Read as %1.</source>
        <translation>Skaitoma kaip %1.</translation>
    </message>
    <message>
        <source>Every character shown fits in %1.</source>
        <translation>Visi rodomi simboliai yra koduotėje %1.</translation>
    </message>
    <message>
        <source>Marked: characters that cannot be written in %1: %2.</source>
        <translation>Pažymėti simboliai, kurių nėra koduotėje %1: %2.</translation>
    </message>
    <message>
        <source>The file is empty.</source>
        <translation>Failas tuščias.</translation>
    </message>
</context>
<context>
    <name>QAbstractFileIconProvider</name>
    <message>
        <source>Folder</source>
        <translation>Aplankas</translation>
    </message>
    <message>
        <source>File Folder</source>
        <translation>Failų aplankas</translation>
    </message>
    <message>
        <source>Drive</source>
        <translation>Diskas</translation>
    </message>
    <message>
        <source>Shortcut</source>
        <translation>Nuoroda</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Nežinomas</translation>
    </message>
</context>
<context>
    <name>QGnomeTheme</name>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;Gerai</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Atsisakyti</translation>
    </message>
</context>
<context>
    <name>QPlatformTheme</name>
    <message>
        <source>OK</source>
        <translation>Gerai</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Atsisakyti</translation>
    </message>
</context>
<context>
    <name>QWidgetTextControl</name>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopijuoti</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Pažymėti viską</translation>
    </message>
</context>
<context>
    <name>TVarnokForm</name>
    <message>
        <source>Select input directory</source>
        <translation>Pasirinkti įvesties aplanką</translation>
    </message>
    <message>
        <source>Select output directory</source>
        <translation>Pasirinkti išvesties aplanką</translation>
    </message>
    <message>
        <source>Please select input directory.</source>
        <translation>Pasirinkite įvesties aplanką.</translation>
    </message>
    <message>
        <source>Error: input directory<byte value="xd"/>
%1<byte value="xd"/>
does not exist</source>
        <translation>Klaida: įvesties aplanko<byte value="xd"/>
%1<byte value="xd"/>
nėra</translation>
    </message>
    <message>
        <source>Please select output directory.</source>
        <translation>Pasirinkite išvesties aplanką.</translation>
    </message>
    <message>
        <source>Error: the conversion stopped:<byte value="xd"/>
%1</source>
        <translation>Klaida: konvertavimas nutrūko:<byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>Output directory<byte value="xd"/>
%1<byte value="xd"/>
does not exist.<byte value="xd"/>
The directory will be created.</source>
        <translation>Išvesties aplanko<byte value="xd"/>
%1<byte value="xd"/>
nėra.<byte value="xd"/>
Aplankas bus sukurtas.</translation>
    </message>
    <message>
        <source>Error: failed to create<byte value="xd"/>
%1<byte value="xd"/>
directory.</source>
        <translation>Klaida: aplanko<byte value="xd"/>
%1<byte value="xd"/>
nepavyko sukurti.</translation>
    </message>
    <message>
        <source>0 %</source>
        <translation>0 %</translation>
    </message>
    <message>
        <source>Error: Unable to search:<byte value="xd"/>
%1<byte value="xd"/>
%2</source>
        <translation>Klaida: nepavyko atlikti paieškos:<byte value="xd"/>
%1<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>%1: refused, characters would be lost</source>
        <translation>%1: atsisakyta, būtų prarasti simboliai</translation>
    </message>
    <message>
        <source>%1: refused, UTF-32, which Varnok does not convert</source>
        <translation>%1: atsisakyta, UTF-32, o tokių Varnok nekonvertuoja</translation>
    </message>
    <message>
        <source>%1: skipped, binary data</source>
        <translation>%1: praleista, dvejetainiai duomenys</translation>
    </message>
    <message>
        <source>%1: refused, in no charset Varnok can tell</source>
        <translation>%1: atsisakyta, Varnok neatpažįsta koduotės</translation>
    </message>
    <message>
        <source>%1: refused, conversion not supported</source>
        <translation>%1: atsisakyta, toks konvertavimas nepalaikomas</translation>
    </message>
    <message>
        <source>Conversion completed.
Number of converted files: %1</source>
        <translation>Konvertavimas baigtas.
Konvertuotų failų skaičius: %1</translation>
    </message>
    <message>
        <source>Error: Unable to open input file:<byte value="xd"/>
%1<byte value="xd"/>
%2</source>
        <translation>Klaida: nepavyko atverti įvesties failo:<byte value="xd"/>
%1<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>Error: Unable to open input file:<byte value="xd"/>
%1</source>
        <translation>Klaida: nepavyko atverti įvesties failo:<byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>Autodetected charset: %1</source>
        <translation>Automatiškai nustatyta koduotė: %1</translation>
    </message>
    <message>
        <source>(no output file name)</source>
        <translation>(nėra išvesties failo vardo)</translation>
    </message>
    <message>
        <source>Error: Unable to write output file.<byte value="xd"/>
%1<byte value="xd"/>
%2</source>
        <translation>Klaida: nepavyko įrašyti išvesties failo.<byte value="xd"/>
%1<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>Not converted: characters would be lost, and lossy conversions are refused.<byte value="xd"/>
%1<byte value="xd"/>
The output file was not written:<byte value="xd"/>
%2</source>
        <translation>Nekonvertuota: būtų prarasta simbolių, o simbolių prarasti neleidžiama.<byte value="xd"/>
%1<byte value="xd"/>
Išvesties failas neįrašytas:<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>Error: Conversion from %1 to %2 is not supported.<byte value="xd"/>
%3</source>
        <translation>Klaida: konvertavimas iš %1 į %2 nepalaikomas.<byte value="xd"/>
%3</translation>
    </message>
    <message>
        <source>[%1 more bytes not shown]</source>
        <translation>[Dar neparodyta baitų: %1]</translation>
    </message>
    <message>
        <source>All files (*.*)|*.*|Text files (*.txt)|*.txt|XML files (*.xml)|*.xml</source>
        <translation>Visi failai (*.*)|*.*|Tekstiniai failai (*.txt)|*.txt|XML failai (*.xml)|*.xml</translation>
    </message>
    <message>
        <source>ffdata files (*.ffdata)|*.ffdata|XML files (*.xml)|*.xml|Text files (*.txt)|*.txt</source>
        <translation>ffdata failai (*.ffdata)|*.ffdata|XML failai (*.xml)|*.xml|Tekstiniai failai (*.txt)|*.txt</translation>
    </message>
    <message>
        <source>Text files (*.txt)|*.txt</source>
        <translation>Tekstiniai failai (*.txt)|*.txt</translation>
    </message>
    <message>
        <source>Please select input file.</source>
        <translation>Pasirinkite įvesties failą.</translation>
    </message>
    <message>
        <source>Input file does not exist.<byte value="xd"/>
Please select another input file.</source>
        <translation>Įvesties failo nėra.<byte value="xd"/>
Pasirinkite kitą įvesties failą.</translation>
    </message>
    <message>
        <source>Input and output charsets are the same. Conversion skipped.</source>
        <translation>Įvesties ir išvesties koduotės sutampa. Konvertavimas praleistas.</translation>
    </message>
    <message>
        <source>Conversion completed.<byte value="xd"/>
Number of replaced letters: %1</source>
        <translation>Konvertavimas baigtas.<byte value="xd"/>
Pakeistų raidžių skaičius: %1</translation>
    </message>
    <message>
        <source>Conversion completed.</source>
        <translation>Konvertavimas baigtas.</translation>
    </message>
    <message>
        <source>Input file charset</source>
        <translation>Įvesties failo koduotė</translation>
    </message>
    <message>
        <source>Output file charset</source>
        <translation>Išvesties failo koduotė</translation>
    </message>
    <message>
        <source>Convert all characters (full code page)</source>
        <translation>Konvertuoti visus simbolius (visa kodų lentelė)</translation>
    </message>
    <message>
        <source>Refuse lossy conversions</source>
        <translation>Nekonvertuoti, jei būtų prarasta simbolių</translation>
    </message>
    <message>
        <source>Single file</source>
        <translation>Vienas failas</translation>
    </message>
    <message>
        <source>Input filename</source>
        <translation>Įvesties failo vardas</translation>
    </message>
    <message>
        <source>Output filename</source>
        <translation>Išvesties failo vardas</translation>
    </message>
    <message>
        <source>Output file auto-naming</source>
        <translation>Automatinis išvesties failo vardas</translation>
    </message>
    <message>
        <source>Open output file after conversion</source>
        <translation>Po konvertavimo atverti išvesties failą</translation>
    </message>
    <message>
        <source>Open input file</source>
        <translation>Įvesties failas…</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Konvertuoti</translation>
    </message>
    <message>
        <source>Select output file</source>
        <translation>Išvesties failas…</translation>
    </message>
    <message>
        <source>Batch convert</source>
        <translation>Paketinis konvertavimas</translation>
    </message>
    <message>
        <source>Input directory</source>
        <translation>Įvesties aplankas</translation>
    </message>
    <message>
        <source>Output directory</source>
        <translation>Išvesties aplankas</translation>
    </message>
    <message>
        <source>Include subdirectories</source>
        <translation>Įtraukti poaplankius</translation>
    </message>
    <message>
        <source>File extensions for conversion (as for example: txt;c;h;  * means any extension)</source>
        <translation>Konvertuojamų failų plėtiniai (pavyzdžiui: txt;c;h;  * reiškia bet kokį plėtinį)</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Sustabdyti</translation>
    </message>
    <message>
        <source>Start conversion</source>
        <translation>Pradėti konvertavimą</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Apie</translation>
    </message>
    <message>
        <source>filename + _out + original file extention</source>
        <translation>failo vardas + _out + pradinis failo plėtinys</translation>
    </message>
    <message>
        <source>filename + _out.txt</source>
        <translation>failo vardas + _out.txt</translation>
    </message>
    <message>
        <source>filename + .ffdata (ABBYY eFormFiller format)</source>
        <translation>failo vardas + .ffdata (ABBYY eFormFiller formatas)</translation>
    </message>
    <message>
        <source>The settings could not be read from<byte value="xd"/>
%1<byte value="xd"/>
%2<byte value="xd"/>
The program starts with the default settings.</source>
        <translation>Nepavyko perskaityti nuostatų iš<byte value="xd"/>
%1<byte value="xd"/>
%2<byte value="xd"/>
Programa paleidžiama su numatytosiomis nuostatomis.</translation>
    </message>
    <message>
        <source>Varnok v. %1</source>
        <translation>Varnok v. %1</translation>
    </message>
    <message>
        <source>Before UTF-8 character encoding adoption, Lithuanians had used different character encodings which were incompatible between each other.</source>
        <translation>Kol neįsigalėjo UTF-8 simbolių koduotė, lietuviai naudojo įvairias simbolių koduotes, kurios buvo tarpusavyje nesuderinamos.</translation>
    </message>
    <message>
        <source>“Varnok” converts between legacy character encodings and modern UTF-8.</source>
        <translation>„Varnok“ konvertuoja tarp senųjų simbolių koduočių ir šiuolaikinės UTF-8.</translation>
    </message>
    <message>
        <source>“Varnok” converts between:</source>
        <translation>„Varnok“ konvertuoja tarp šių koduočių:</translation>
    </message>
    <message>
        <source>Online version of &quot;Varnok&quot; (HTML5 + JavaScript) is available at the address:</source>
        <translation>Internetinė „Varnok“ versija (HTML5 + JavaScript) pasiekiama adresu:</translation>
    </message>
    <message>
        <source>Last updated: 2021-07-04</source>
        <translation>Paskutinį kartą atnaujinta: 2021-07-04</translation>
    </message>
    <message>
        <source>INI file location:</source>
        <translation>INI failo vieta:</translation>
    </message>
    <message>
        <source>The settings could not be saved to<byte value="xd"/>
%1<byte value="xd"/>
%2</source>
        <translation>Nepavyko įrašyti nuostatų į<byte value="xd"/>
%1<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>, characters not representable in %1: %2</source>
        <translation>, simbolių, kurių nėra koduotėje %1: %2</translation>
    </message>
    <message>
        <source>, invalid bytes: %1</source>
        <translation>, netinkamų baitų: %1</translation>
    </message>
    <message>
        <source>convert</source>
        <translation>bus konvertuotas</translation>
    </message>
    <message>
        <source>convert, repairing double-encoded text</source>
        <translation>bus konvertuotas, ištaisant dukart užkoduotą tekstą</translation>
    </message>
    <message>
        <source>copy unchanged</source>
        <translation>bus nukopijuotas nepakeistas</translation>
    </message>
    <message>
        <source>skip binary</source>
        <translation>bus praleistas (dvejetainis)</translation>
    </message>
    <message>
        <source>refuse, lossy conversions are refused</source>
        <translation>nebus konvertuotas: būtų prarasta simbolių, o simbolių prarasti neleidžiama</translation>
    </message>
    <message>
        <source>refuse UTF-32</source>
        <translation>nebus konvertuotas (UTF-32)</translation>
    </message>
    <message>
        <source>refuse unknown charset</source>
        <translation>nebus konvertuotas (koduotė neatpažinta)</translation>
    </message>
    <message>
        <source>fail: %1</source>
        <translation>nepavyks: %1</translation>
    </message>
    <message>
        <source>To convert: %1</source>
        <translation>Bus konvertuota failų: %1</translation>
    </message>
    <message>
        <source>To repair (double-encoded text): %1</source>
        <translation>Bus ištaisyta failų (dukart užkoduotas tekstas): %1</translation>
    </message>
    <message>
        <source>To convert with characters lost: %1</source>
        <translation>Bus konvertuota failų prarandant simbolius: %1</translation>
    </message>
    <message>
        <source>To copy unchanged: %1</source>
        <translation>Bus nukopijuota nepakeistų failų: %1</translation>
    </message>
    <message>
        <source>To refuse: %1</source>
        <translation>Nebus konvertuota failų: %1</translation>
    </message>
    <message>
        <source>Failing: %1</source>
        <translation>Nepavyks konvertuoti failų: %1</translation>
    </message>
    <message>
        <source>Binary files to skip: %1</source>
        <translation>Bus praleista dvejetainių failų: %1</translation>
    </message>
    <message>
        <source>To read in two charsets: %1</source>
        <translation>Bus perskaityta dviem koduotėmis: %1</translation>
    </message>
    <message>
        <source>Check files</source>
        <translation>Patikrinti failus</translation>
    </message>
    <message>
        <source>List what a conversion would do to each file, without writing anything.</source>
        <translation>Parodyti, ką konvertavimas padarytų su kiekvienu failu, nieko neįrašant.</translation>
    </message>
    <message>
        <source>Unable to search %1: %2</source>
        <translation>Nepavyko atlikti paieškos %1: %2</translation>
    </message>
    <message>
        <source>%1: %2, %3; %4</source>
        <translation>%1: %2, %3; %4</translation>
    </message>
    <message>
        <source>%1: %2; %3</source>
        <translation>%1: %2; %3</translation>
    </message>
    <message>
        <source>Check completed: nothing was written.
Number of files: %1</source>
        <translation>Patikrinimas baigtas: nieko neįrašyta.
Failų skaičius: %1</translation>
    </message>
    <message>
        <source>Input code page</source>
        <translation>Įvesties kodų lentelė</translation>
    </message>
    <message>
        <source>Output code page</source>
        <translation>Išvesties kodų lentelė</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatiškai</translation>
    </message>
    <message>
        <source>Automatic (%1)</source>
        <translation>Automatiškai (%1)</translation>
    </message>
    <message>
        <source>Not converted: characters would be lost, and lossy conversions are refused. The output file was not written.</source>
        <translation>Nekonvertuota: būtų prarasta simbolių, o simbolių prarasti neleidžiama. Išvesties failas neįrašytas.</translation>
    </message>
    <message>
        <source>Conversion stopped before the first file.
Number of converted files: %1</source>
        <translation>Konvertavimas sustabdytas prieš pirmąjį failą.
Konvertuotų failų skaičius: %1</translation>
    </message>
    <message>
        <source>Number of converted files: %1</source>
        <translation>Konvertuotų failų skaičius: %1</translation>
    </message>
    <message>
        <source>Conversion ended with failures.
Number of converted files: %1</source>
        <translation>Konvertavimas baigtas su klaidomis.
Konvertuotų failų skaičius: %1</translation>
    </message>
    <message>
        <source>Refused: %1</source>
        <translation>Atsisakyta: %1</translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation>Nepavyko: %1</translation>
    </message>
    <message>
        <source>Skipped binary files: %1</source>
        <translation>Praleista dvejetainių failų: %1</translation>
    </message>
    <message>
        <source>Read in two charsets: %1</source>
        <translation>Perskaityta dviem koduotėmis: %1</translation>
    </message>
    <message>
        <source>Characters the output charset cannot hold would be lost.</source>
        <translation>Simboliai, kurių išvesties koduotėje nėra, būtų prarasti.</translation>
    </message>
    <message>
        <source>Only the Lithuanian letters are converted: the other characters outside ASCII would be changed or dropped.</source>
        <translation>Konvertuojamos tik lietuviškos raidės: kiti ne ASCII simboliai būtų pakeisti arba išmesti.</translation>
    </message>
    <message>
        <source>The output directory is the input directory:<byte value="xd"/>
%1<byte value="xd"/>
Each file would be written over itself. %2<byte value="xd"/>
The original texts will be gone. Convert anyway?</source>
        <translation>Išvesties aplankas yra pats įvesties aplankas:<byte value="xd"/>
%1<byte value="xd"/>
Kiekvienas failas būtų perrašytas savo paties konversija. %2<byte value="xd"/>
Pradiniai tekstai bus prarasti. Vis tiek konvertuoti?</translation>
    </message>
    <message>
        <source>Convert anyway</source>
        <translation>Vis tiek konvertuoti</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Atsisakyti</translation>
    </message>
    <message>
        <source>%1: failed, %2</source>
        <translation>%1: nepavyko, %2</translation>
    </message>
    <message>
        <source>Go on with the other files? Further failures are listed with the results without asking.</source>
        <translation>Tęsti su kitais failais? Kitos nesėkmės bus išvardytos rezultatuose daugiau neklausiant.</translation>
    </message>
    <message>
        <source>Go on</source>
        <translation>Tęsti</translation>
    </message>
    <message>
        <source>Characters the conversion would lose: %1</source>
        <translation>Konvertuojant būtų prarasta simbolių: %1</translation>
    </message>
    <message>
        <source>The output file is the input file itself:<byte value="xd"/>
%1<byte value="xd"/>
%2<byte value="xd"/>
The original text will be gone. Convert anyway?</source>
        <translation>Išvesties failas yra pats įvesties failas:<byte value="xd"/>
%1<byte value="xd"/>
%2<byte value="xd"/>
Pradinis tekstas bus prarastas. Vis tiek konvertuoti?</translation>
    </message>
    <message>
        <source>the input file does not exist</source>
        <translation>įvesties failo nėra</translation>
    </message>
    <message>
        <source>Unable to create the folder %1: %2</source>
        <translation>nepavyko sukurti aplanko %1: %2</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Gerai</translation>
    </message>
    <message>
        <source>files without an extension</source>
        <translation>failai be plėtinio</translation>
    </message>
    <message>
        <source>&quot;%1&quot; files</source>
        <translation>failai „%1“</translation>
    </message>
    <message>
        <source>Conversion progress: %1 % of %2</source>
        <translation>Konvertavimo eiga: %1 %, %2</translation>
    </message>
    <message>
        <source>Conversion stopped after %1 of %2 %3.</source>
        <translation>Konvertavimas sustabdytas po %1 iš %2 (%3).</translation>
    </message>
    <message>
        <source>No file matched: %1</source>
        <translation>Neatitiko nė vienas failas: %1</translation>
    </message>
    <message>
        <source>A conversion is running. Stop it after the file under way and close?</source>
        <translation>Vyksta konvertavimas. Sustabdyti jį po dabar konvertuojamo failo ir uždaryti langą?</translation>
    </message>
    <message>
        <source>Stop and close</source>
        <translation>Sustabdyti ir uždaryti</translation>
    </message>
    <message>
        <source>convert, other characters changed or dropped: %1</source>
        <translation>bus konvertuotas, kitų simbolių pakeista arba išmesta: %1</translation>
    </message>
    <message>
        <source>Only the Lithuanian letters are converted: %1 other characters would be changed or dropped.</source>
        <translation>Konvertuojamos tik lietuviškos raidės: būtų pakeista arba išmesta kitų simbolių: %1.</translation>
    </message>
</context>
</TS>
