/*
 * Holds the interface's texts in five languages and builds the localised names of the photo
 * formats. tr is a plain lookup, with the key as the row and the language as the column, so the
 * order of the rows and columns carries the meaning; the static assertions stop the build when the
 * rows and the keys drift apart. spec_label instead composes its text from a kind word, a country
 * name and the size taken out of the English label. Everything here is constant data and functions
 * without state, so calls need no order and no lock.
 */
#include "i18n/translations.h"

#include <array>

#include "tavimoro/specs.h"

namespace tavimoro {
namespace {

// French texts put a no-break space (U+00A0) before : ; ? ! and inside « »; the narrow no-break space
// would be typographically finer but lies outside the glyph ranges the interface font is built with.

struct Row {
  // Lookups never read this field, since a row is found by its position. It is there for
  // rows_in_key_order, which compares it with that position while compiling.
  TextKey key;
  // The five is repeated in LANG_NAMES, LABEL_WORDS, CountryNames::name and the bound in tr. A
  // sixth language has to be added in all of these, in the same column as its number in Lang.
  std::array<std::string_view, 5> text;  // in the order of Lang
};

// A new text needs its row at the place its key has in TextKey and five texts separated by commas.
// Adjacent literals are joined without a space, so a long text split over two lines carries the
// space inside one of its pieces. For the same reason a comma left out between two languages would
// merge them, move the later ones a column to the left and leave the German text empty; the checks
// below compare keys and would still pass.
constexpr std::array<Row, TEXT_KEY_COUNT> TABLE{{
    {TextKey::GettingReady,
     {"Getting Tavimoro ready…", "Preparando Tavimoro…", "Préparation de Tavimoro…", "Preparando o Tavimoro…",
      "Tavimoro wird vorbereitet…"}},
    {TextKey::Tagline,
     {"Passport photos at home. Free, private, no subscriptions.",
      "Fotos de pasaporte en casa. Gratis, privadas y sin suscripciones.",
      "Photos d'identité à la maison. Gratuites, privées, sans abonnement.",
      "Fotos para passaporte em casa. Grátis, privadas e sem assinatura.",
      "Passfotos zu Hause. Kostenlos, privat, ohne Abo."}},
    {TextKey::Settings, {"Settings", "Ajustes", "Paramètres", "Configurações", "Einstellungen"}},
    {TextKey::Language, {"Language", "Idioma", "Langue", "Idioma", "Sprache"}},
    {TextKey::Look, {"Look", "Aspecto", "Apparence", "Aparência", "Darstellung"}},
    {TextKey::LookSystem,
     {"Same as my computer", "Igual que mi equipo", "Comme mon ordinateur", "Igual ao computador",
      "Wie mein Computer"}},
    {TextKey::LookLight, {"Light", "Claro", "Clair", "Claro", "Hell"}},
    {TextKey::LookDark, {"Dark", "Oscuro", "Sombre", "Escuro", "Dunkel"}},
    {TextKey::SendFeedback,
     {"Send feedback", "Enviar comentarios", "Donner votre avis", "Enviar comentários", "Feedback senden"}},
    {TextKey::FeedbackLike, {"I like it", "Me gusta", "J'aime bien", "Gostei", "Gefällt mir"}},
    {TextKey::FeedbackWrong,
     {"Something's wrong", "Algo no funciona", "Quelque chose ne va pas", "Algo está errado",
      "Etwas stimmt nicht"}},
    {TextKey::HowToTakePhoto,
     {"How to take a good photo", "Cómo hacer una buena foto", "Comment prendre une bonne photo",
      "Como tirar uma boa foto", "So gelingt ein gutes Foto"}},
    {TextKey::AboutTitle,
     {"About Tavimoro", "Acerca de Tavimoro", "À propos de Tavimoro", "Sobre o Tavimoro", "Über Tavimoro"}},
    {TextKey::Licenses,
     {"Open-source licenses", "Licencias de código abierto", "Licences open source", "Licenças de código aberto",
      "Open-Source-Lizenzen"}},
    {TextKey::PhotoFor, {"Photo for", "Foto para", "Photo pour", "Foto para", "Foto für"}},
    {TextKey::OpenPhoto, {"Open a photo…", "Abrir una foto…", "Ouvrir une photo…", "Abrir uma foto…", "Foto öffnen…"}},
    {TextKey::DragHint,
     {"or drag a photo into this window", "o arrastra una foto a esta ventana",
      "ou faites glisser une photo dans cette fenêtre", "ou arraste uma foto para esta janela",
      "oder ein Foto in dieses Fenster ziehen"}},
    {TextKey::DropPhoto,
     {"Drop your photo", "Suelta tu foto", "Déposez votre photo", "Solte sua foto", "Foto hier ablegen"}},
    {TextKey::PrivacyNote,
     {"Your photo never leaves this computer. No account, no upload, no watermark.",
      "Tu foto nunca sale de este equipo. Sin cuenta, sin subidas, sin marca de agua.",
      "Votre photo ne quitte jamais cet ordinateur. Pas de compte, pas d'envoi, pas de filigrane.",
      "Sua foto nunca sai deste computador. Sem conta, sem upload, sem marca d'água.",
      "Dein Foto verlässt nie diesen Computer. Kein Konto, kein Upload, kein Wasserzeichen."}},
    {TextKey::TipsTitle,
     {"Tips for a photo that passes", "Consejos para una foto válida", "Conseils pour une photo acceptée",
      "Dicas para uma foto aprovada", "Tipps für ein Foto, das angenommen wird"}},
    {TextKey::TipWall,
     {"Stand about 4 feet (1 m) in front of a plain white or off-white wall.",
      "Ponte a 1 m, más o menos, delante de una pared lisa blanca o casi blanca.",
      "Placez-vous à environ 1 m devant un mur uni, blanc ou blanc cassé.",
      "Fique a cerca de 1 m de uma parede lisa, branca ou quase branca.",
      "Etwa 1 m vor einer schlichten weißen oder cremeweißen Wand stehen."}},
    {TextKey::TipLight,
     {"Face a window or soft light. No shadows on your face or the wall.",
      "Ponte de cara a una ventana o a una luz suave. Sin sombras en la cara ni en la pared.",
      "Placez-vous face à une fenêtre ou à une lumière douce. Aucune ombre sur le visage ni sur le mur.",
      "Fique de frente para uma janela ou luz suave. Sem sombras no rosto nem na parede.",
      "Sich einem Fenster oder weichem Licht zuwenden. Keine Schatten auf Gesicht oder Wand."}},
    {TextKey::TipCamera,
     {"Ask someone to hold the camera at eye level, about 4 feet (1.2 m) away.",
      "Pide a alguien que sujete la cámara a la altura de los ojos, a unos 1,2 m.",
      "Demandez à quelqu'un de tenir l'appareil à hauteur des yeux, à environ 1,2 m.",
      "Peça para alguém segurar a câmera na altura dos olhos, a cerca de 1,2 m.",
      "Jemanden bitten, die Kamera auf Augenhöhe in etwa 1,2 m Abstand zu halten."}},
    {TextKey::TipLookStraight,
     {"Look straight at the camera: neutral face, mouth closed, both eyes open.",
      "Mira directamente a la cámara: cara neutra, boca cerrada y los dos ojos abiertos.",
      "Regardez l'objectif bien en face\u00a0: visage neutre, bouche fermée, les deux yeux ouverts.",
      "Olhe direto para a câmera: rosto neutro, boca fechada e os dois olhos abertos.",
      "Direkt in die Kamera schauen: neutraler Gesichtsausdruck, Mund geschlossen, beide Augen offen."}},
    {TextKey::TipGlasses,
     {"Take off glasses and hats (religious or medical head coverings are fine).",
      "Quítate las gafas y el sombrero (se admiten prendas religiosas o médicas para la cabeza).",
      "Retirez lunettes et chapeau (les couvre-chefs religieux ou médicaux sont acceptés).",
      "Tire os óculos e o chapéu (coberturas religiosas ou médicas para a cabeça são permitidas).",
      "Brille und Hut abnehmen (religiöse oder medizinische Kopfbedeckungen sind in Ordnung)."}},
    {TextKey::TipNoFilters,
     {"Turn off beauty mode and filters. Officials reject edited photos.",
      "Desactiva el modo belleza y los filtros. Las autoridades rechazan las fotos retocadas.",
      "Désactivez le mode beauté et les filtres. Les autorités refusent les photos retouchées.",
      "Desative o modo beleza e os filtros. Os órgãos oficiais recusam fotos editadas.",
      "Beauty-Modus und Filter ausschalten. Behörden lehnen bearbeitete Fotos ab."}},
    {TextKey::TipSpace,
     {"Leave space above your head and show your shoulders.",
      "Deja espacio por encima de la cabeza y que se vean los hombros.",
      "Laissez de l'espace au-dessus de la tête et montrez vos épaules.",
      "Deixe espaço acima da cabeça e mostre os ombros.",
      "Über dem Kopf Platz lassen und die Schultern zeigen."}},
    {TextKey::TipBabies,
     {"Babies: lay them on a plain white sheet; no hands or toys in the photo.",
      "Bebés: acuéstalos sobre una sábana blanca lisa; sin manos ni juguetes en la foto.",
      "Bébés\u00a0: allongez-les sur un drap blanc uni\u00a0; ni mains ni jouets sur la photo.",
      "Bebês: deite-os sobre um lençol branco liso; sem mãos nem brinquedos na foto.",
      "Babys: auf ein schlichtes weißes Laken legen; keine Hände oder Spielsachen im Bild."}},
    {TextKey::TipRecent,
     {"Use a photo taken in the last 6 months.", "Usa una foto de los últimos 6 meses.",
      "Utilisez une photo de moins de 6 mois.", "Use uma foto tirada nos últimos 6 meses.",
      "Ein Foto aus den letzten 6 Monaten verwenden."}},
    {TextKey::FindingFace,
     {"Finding your face…", "Buscando tu cara…", "Recherche de votre visage…", "Procurando seu rosto…",
      "Gesicht wird gesucht…"}},
    {TextKey::DragInstruction,
     {"Drag the blue dot to the very top of the hair and the green dot to the bottom of the chin.",
      "Arrastra el punto azul hasta lo más alto del pelo y el punto verde hasta la parte inferior de la barbilla.",
      "Faites glisser le point bleu tout en haut des cheveux et le point vert tout en bas du menton.",
      "Arraste o ponto azul até o topo do cabelo e o ponto verde até a base do queixo.",
      "Den blauen Punkt an die höchste Stelle der Haare und den grünen Punkt an die Unterkante des Kinns "
      "ziehen."}},
    {TextKey::TopOfHead,
     {"Top of head", "Parte alta de la cabeza", "Haut de la tête", "Topo da cabeça", "Oberkopf"}},
    {TextKey::ChinLabel, {"Chin", "Barbilla", "Menton", "Queixo", "Kinn"}},
    {TextKey::FindFaceAgain,
     {"Find my face again", "Buscar mi cara de nuevo", "Retrouver mon visage", "Encontrar meu rosto de novo",
      "Gesicht erneut suchen"}},
    {TextKey::YourPhoto, {"Your photo", "Tu foto", "Votre photo", "Sua foto", "Dein Foto"}},
    {TextKey::FinishedPhotoTitle,
     {"Finished photo", "Foto final", "Photo finale", "Foto final", "Fertiges Foto"}},
    {TextKey::ShowGuides,
     {"Show size guides", "Mostrar guías de tamaño", "Afficher les repères de taille", "Mostrar guias de tamanho",
      "Größenhilfen anzeigen"}},
    {TextKey::PhotoCheck,
     {"Photo check", "Revisión de la foto", "Vérification de la photo", "Verificação da foto", "Fotoprüfung"}},
    {TextKey::LooksGood,
     {"Looks good! Check the tips once more before you print.",
      "¡Tiene buena pinta! Repasa los consejos una vez más antes de imprimir.",
      "C'est bon\u00a0! Relisez les conseils une dernière fois avant d'imprimer.",
      "Tudo certo! Confira as dicas mais uma vez antes de imprimir.",
      "Sieht gut aus! Vor dem Drucken noch einmal die Tipps lesen."}},
    {TextKey::MsgFaceFound,
     {"Face found", "Cara encontrada", "Visage trouvé", "Rosto encontrado", "Gesicht gefunden"}},
    {TextKey::MsgNoFace,
     {"We couldn't find a face. Place the dots by hand, or try a clearer photo.",
      "No encontramos ninguna cara. Coloca los puntos a mano o prueba con una foto más nítida.",
      "Nous n'avons trouvé aucun visage. Placez les points à la main ou essayez une photo plus nette.",
      "Não encontramos nenhum rosto. Posicione os pontos à mão ou tente uma foto mais nítida.",
      "Wir konnten kein Gesicht finden. Die Punkte von Hand setzen oder ein deutlicheres Foto versuchen."}},
    {TextKey::MsgSeveralFaces,
     {"More than one face found. Only one person may be in the photo.",
      "Hay más de una cara. En la foto solo puede salir una persona.",
      "Plusieurs visages trouvés. Une seule personne doit figurer sur la photo.",
      "Mais de um rosto encontrado. Só pode haver uma pessoa na foto.",
      "Mehr als ein Gesicht gefunden. Nur eine Person darf auf dem Foto sein."}},
    {TextKey::MsgOutsidePhoto,
     {"The photo doesn't reach the edges. Use one taken from farther back, with space above the head.",
      "La foto no llega a los bordes. Usa una hecha desde más lejos, con espacio sobre la cabeza.",
      "La photo n'atteint pas les bords. Utilisez-en une prise de plus loin, avec de l'espace au-dessus de la "
      "tête.",
      "A foto não chega até as bordas. Use uma tirada de mais longe, com espaço acima da cabeça.",
      "Das Foto reicht nicht bis an die Ränder. Eines mit mehr Abstand und Platz über dem Kopf verwenden."}},
    {TextKey::MsgSlightlyLowResolution,
     {"The photo is a bit small and may print soft. A sharper, bigger photo is better.",
      "La foto es algo pequeña y puede imprimirse poco nítida. Mejor una foto más grande y nítida.",
      "La photo est un peu petite et risque d'être floue à l'impression. Une photo plus grande et plus nette est "
      "préférable.",
      "A foto é um pouco pequena e pode sair sem nitidez. Uma foto maior e mais nítida é melhor.",
      "Das Foto ist etwas klein und wird vielleicht unscharf gedruckt. Ein schärferes, größeres Foto ist besser."}},
    {TextKey::MsgLowResolution,
     {"The photo is too small for a sharp print. Please use the camera's full size photo.",
      "La foto es demasiado pequeña para imprimirla nítida. Usa la foto de la cámara a tamaño completo.",
      "La photo est trop petite pour une impression nette. Utilisez la photo de l'appareil en pleine résolution.",
      "A foto é pequena demais para uma impressão nítida. Use a foto da câmera em tamanho original.",
      "Das Foto ist zu klein für einen scharfen Druck. Bitte das Kamerafoto in voller Größe verwenden."}},
    {TextKey::MsgHeadTilted,
     {"Your head is tilted. Keep it straight when you take the photo.",
      "Tienes la cabeza inclinada. Mantenla recta al hacer la foto.",
      "Votre tête est penchée. Gardez-la droite pendant la prise de vue.",
      "Sua cabeça está inclinada. Mantenha-a reta ao tirar a foto.",
      "Dein Kopf ist geneigt. Beim Fotografieren den Kopf gerade halten."}},
    {TextKey::MsgBackgroundNotWhite,
     {"The background doesn't look white. Stand in front of a plain white or off-white wall.",
      "El fondo no parece blanco. Ponte delante de una pared lisa blanca o casi blanca.",
      "Le fond ne semble pas blanc. Placez-vous devant un mur uni, blanc ou blanc cassé.",
      "O fundo não parece branco. Fique na frente de uma parede lisa, branca ou quase branca.",
      "Der Hintergrund wirkt nicht weiß. Vor eine schlichte weiße oder cremeweiße Wand stellen."}},
    {TextKey::MsgBackgroundBusy,
     {"The background looks busy or shadowed. Use a plain wall and step away from it.",
      "El fondo tiene demasiados detalles o sombras. Usa una pared lisa y sepárate un poco de ella.",
      "Le fond semble chargé ou ombragé. Utilisez un mur uni et éloignez-vous-en un peu.",
      "O fundo parece poluído ou com sombras. Use uma parede lisa e afaste-se um pouco dela.",
      "Der Hintergrund wirkt unruhig oder verschattet. Eine schlichte Wand nutzen und etwas Abstand halten."}},
    {TextKey::MsgFaceTooDark,
     {"Your face looks too dark. Add soft light from the front.",
      "Tu cara se ve demasiado oscura. Añade luz suave de frente.",
      "Votre visage est trop sombre. Ajoutez une lumière douce de face.",
      "Seu rosto está escuro demais. Acrescente uma luz suave de frente.",
      "Dein Gesicht wirkt zu dunkel. Weiches Licht von vorn dazunehmen."}},
    {TextKey::MsgFaceOverexposed,
     {"Your face looks overexposed. Use softer light.", "Tu cara se ve sobreexpuesta. Usa una luz más suave.",
      "Votre visage est surexposé. Utilisez une lumière plus douce.",
      "Seu rosto está superexposto. Use uma luz mais suave.",
      "Dein Gesicht wirkt überbelichtet. Weicheres Licht verwenden."}},
    {TextKey::MsgUnevenLight,
     {"One side of your face is darker. Face the light so there are no shadows.",
      "Un lado de tu cara está más oscuro. Ponte de cara a la luz para que no haya sombras.",
      "Un côté de votre visage est plus sombre. Placez-vous face à la lumière pour éviter les ombres.",
      "Um lado do seu rosto está mais escuro. Fique de frente para a luz para não haver sombras.",
      "Eine Gesichtshälfte ist dunkler. Sich dem Licht zuwenden, damit keine Schatten entstehen."}},
    {TextKey::MsgBlurry,
     {"The photo looks blurry. Hold still and tap to focus on the face.",
      "La foto se ve borrosa. No te muevas y toca la cara para enfocar.",
      "La photo semble floue. Ne bougez pas et touchez le visage pour faire la mise au point.",
      "A foto parece desfocada. Fique parado e toque no rosto para focar.",
      "Das Foto wirkt unscharf. Still halten und zum Scharfstellen auf das Gesicht tippen."}},
    {TextKey::MsgPhotoTooOld,
     {"This photo looks older than 6 months. Most offices need a recent photo.",
      "Esta foto parece tener más de 6 meses. La mayoría de las oficinas piden una foto reciente.",
      "Cette photo semble dater de plus de 6 mois. La plupart des services exigent une photo récente.",
      "Esta foto parece ter mais de 6 meses. A maioria dos órgãos exige uma foto recente.",
      "Dieses Foto scheint älter als 6 Monate zu sein. Die meisten Behörden verlangen ein aktuelles Foto."}},
    {TextKey::SaveOnline,
     {"Save photo for online forms", "Guardar foto para formularios en línea",
      "Enregistrer la photo pour les formulaires en ligne", "Salvar foto para formulários online",
      "Foto für Online-Formulare speichern"}},
    {TextKey::SaveOnlineHint,
     {"A JPEG at the size online applications ask for.", "Un JPEG del tamaño que piden las solicitudes en línea.",
      "Un JPEG à la taille demandée par les démarches en ligne.",
      "Um JPEG no tamanho que os pedidos online exigem.", "Ein JPEG in der Größe, die Online-Anträge verlangen."}},
    {TextKey::Print, {"Print", "Imprimir", "Imprimer", "Imprimir", "Drucken"}},
    {TextKey::Paper, {"Paper", "Papel", "Papier", "Papel", "Papier"}},
    {TextKey::Copies, {"Copies", "Copias", "Copies", "Cópias", "Kopien"}},
    {TextKey::SaveSheetPdf,
     {"Save print sheet (PDF)", "Guardar hoja para imprimir (PDF)", "Enregistrer la planche à imprimer (PDF)",
      "Salvar folha para impressão (PDF)", "Druckbogen speichern (PDF)"}},
    {TextKey::SaveSheetJpeg,
     {"Save print sheet (JPEG)", "Guardar hoja para imprimir (JPEG)", "Enregistrer la planche à imprimer (JPEG)",
      "Salvar folha para impressão (JPEG)", "Druckbogen speichern (JPEG)"}},
    {TextKey::PrintHint,
     {"Print at 100% (\"Actual size\"), not \"Fit to page\". A 4 × 6 print costs about 40¢ at most drugstores.",
      "Imprime al 100% (\"Tamaño real\"), no \"Ajustar a la página\". Una copia 10 × 15 cuesta muy poco en una "
      "tienda de fotos.",
      "Imprimez à 100 % (« Taille réelle »), pas « Ajuster à la page ». Un tirage 10 × 15 coûte quelques centimes.",
      "Imprima em 100% (\"Tamanho real\"), não \"Ajustar à página\". Uma cópia 10 × 15 custa pouco em lojas de "
      "foto.",
      "Mit 100 % („Originalgröße“) drucken, nicht „An Seite anpassen“. Ein 10 × 15-Abzug kostet nur Cent."}},
    {TextKey::RulerHint,
     {"Print at 100% (Actual size). The top line must measure exactly 1 inch.",
      "Imprime al 100% (Tamaño real). La línea de 25 mm debe medir 25 mm.",
      "Imprimez à 100 % (Taille réelle). La ligne de 25 mm doit mesurer 25 mm.",
      "Imprima em 100% (Tamanho real). A linha de 25 mm deve medir 25 mm.",
      "Mit 100 % drucken (Originalgröße). Die 25-mm-Linie muss 25 mm messen."}},
    {TextKey::OfficialRules,
     {"Official photo rules", "Normas oficiales de la foto", "Règles officielles de la photo",
      "Regras oficiais da foto", "Offizielle Fotovorgaben"}},
    {TextKey::DisclaimerNoPromise,
     {"Tavimoro checks for common problems but can't promise your photo will be accepted. The passport or visa "
      "office decides. Always check the official rules.",
      "Tavimoro detecta los problemas habituales, pero no puede garantizar que acepten tu foto. Decide la oficina "
      "de pasaportes o visados. Consulta siempre las normas oficiales.",
      "Tavimoro repère les problèmes courants mais ne peut pas garantir que votre photo sera acceptée. C'est le "
      "service des passeports ou des visas qui décide. Vérifiez toujours les règles officielles.",
      "O Tavimoro verifica problemas comuns, mas não pode garantir que sua foto será aceita. Quem decide é o órgão "
      "de passaportes ou vistos. Sempre confira as regras oficiais.",
      "Tavimoro prüft auf häufige Fehler, kann aber nicht versprechen, dass dein Foto angenommen wird. Das "
      "entscheidet die Pass- oder Visastelle. Immer die offiziellen Vorgaben prüfen."}},
    {TextKey::DisclaimerNoEdits,
     {"Tavimoro only crops, sizes and straightens. It never changes your face or background, because edited "
      "photos are rejected.",
      "Tavimoro solo recorta, ajusta el tamaño y endereza. Nunca cambia tu cara ni el fondo, porque las fotos "
      "retocadas se rechazan.",
      "Tavimoro se contente de recadrer, dimensionner et redresser. Il ne modifie jamais votre visage ni le fond, "
      "car les photos retouchées sont refusées.",
      "O Tavimoro apenas recorta, redimensiona e endireita. Ele nunca altera seu rosto nem o fundo, porque fotos "
      "editadas são recusadas.",
      "Tavimoro schneidet nur zu, passt die Größe an und richtet gerade aus. Gesicht und Hintergrund bleiben, wie "
      "sie sind, denn bearbeitete Fotos werden abgelehnt."}},
    {TextKey::UseDifferentPhoto,
     {"Use a different photo", "Usar otra foto", "Utiliser une autre photo", "Usar outra foto",
      "Anderes Foto verwenden"}},
    {TextKey::Saved, {"Saved", "Guardado", "Enregistré", "Salvo", "Gespeichert"}},
    {TextKey::SaveFailed,
     {"Couldn't save the file. Try another folder.", "No se pudo guardar el archivo. Prueba con otra carpeta.",
      "Impossible d'enregistrer le fichier. Essayez un autre dossier.",
      "Não foi possível salvar o arquivo. Tente outra pasta.",
      "Die Datei konnte nicht gespeichert werden. Einen anderen Ordner versuchen."}},
    {TextKey::NotAPhoto,
     {"That file isn't a photo Tavimoro can open. Try a JPEG or PNG.",
      "Ese archivo no es una foto que Tavimoro pueda abrir. Prueba con un JPEG o PNG.",
      "Ce fichier n'est pas une photo que Tavimoro peut ouvrir. Essayez un JPEG ou un PNG.",
      "Esse arquivo não é uma foto que o Tavimoro consiga abrir. Tente um JPEG ou PNG.",
      "Diese Datei ist kein Foto, das Tavimoro öffnen kann. Ein JPEG oder PNG versuchen."}},
    {TextKey::PhotoTooSmall,
     {"That photo is too small to make a passport photo. Use the camera's original photo.",
      "Esa foto es demasiado pequeña. Usa la foto original de la cámara.",
      "Cette photo est trop petite. Utilisez la photo originale de l'appareil.",
      "Essa foto é pequena demais. Use a foto original da câmera.",
      "Dieses Foto ist zu klein. Das Originalfoto der Kamera verwenden."}},
    {TextKey::CrashApology,
     {"Oops, Tavimoro hit a snag and needs to close. Nothing was sent anywhere. Details are in this log file:",
      "Uy, Tavimoro tuvo un problema y debe cerrarse. No se envió nada. Detalles en este archivo:",
      "Oups, Tavimoro a rencontré un souci et doit se fermer. Rien n'a été envoyé. Détails dans ce fichier :",
      "Ops, o Tavimoro teve um problema e precisa fechar. Nada foi enviado. Detalhes neste arquivo:",
      "Hoppla, Tavimoro muss wegen eines Fehlers schließen. Nichts wurde gesendet. Details in dieser Datei:"}},
    // Three paragraphs, the middle one empty.
    {TextKey::AboutText,
     {"Tavimoro makes passport, visa and ID photos at home, for free. It works offline and keeps your photos on "
      "your device.\n\n\n\nTavimoro is not affiliated with any government. Passport offices decide whether a photo "
      "is accepted.",
      "Tavimoro hace fotos de pasaporte, visado y documentos de identidad en casa, gratis. Funciona sin conexión y "
      "guarda tus fotos en tu dispositivo.\n\n\n\nTavimoro no está vinculado a ningún gobierno. Las oficinas de "
      "pasaportes deciden si una foto se acepta.",
      "Tavimoro crée des photos de passeport, de visa et d'identité à la maison, gratuitement. Il fonctionne hors "
      "ligne et garde vos photos sur votre appareil.\n\n\n\nTavimoro n'est affilié à aucun gouvernement. Ce sont les "
      "services des passeports qui décident si une photo est acceptée.",
      "O Tavimoro faz fotos para passaporte, visto e documentos em casa, de graça. Funciona offline e mantém suas "
      "fotos no seu dispositivo.\n\n\n\nO Tavimoro não tem vínculo com nenhum governo. Os órgãos de passaporte "
      "decidem se uma foto é aceita.",
      "Tavimoro macht Pass-, Visa- und Ausweisfotos zu Hause, kostenlos. Es funktioniert offline und behält deine "
      "Fotos auf deinem Gerät.\n\n\n\nTavimoro steht mit keiner Regierung in Verbindung. Ob ein Foto angenommen "
      "wird, entscheiden die Passbehörden."}},
    {TextKey::GuideHeadBand,
     {"Shaded band: the top of the hair should fall inside it.",
      "Franja sombreada: la parte de arriba del pelo debe quedar dentro.",
      "Bande ombrée : le haut des cheveux doit s'y trouver.",
      "Faixa sombreada: o alto da cabeça deve ficar dentro dela.",
      "Schattierter Streifen: Hier muss der Scheitel liegen."}},
    {TextKey::GuideEyeBox,
     {"Orange box: the eyes should be inside it.", "Recuadro naranja: los ojos deben quedar dentro.",
      "Cadre orange : les yeux doivent s'y trouver.", "Retângulo laranja: os olhos devem ficar dentro dele.",
      "Orangefarbener Rahmen: Die Augen müssen darin liegen."}},
    {TextKey::GuideChinLine,
     {"Green line: the bottom of the chin should sit on it.",
      "Línea verde: la parte de abajo de la barbilla debe quedar sobre ella.",
      "Ligne verte : le bas du menton doit reposer dessus.",
      "Linha verde: a parte de baixo do queixo deve ficar sobre ela.",
      "Grüne Linie: Die Unterkante des Kinns muss darauf liegen."}},
    // {} is the folder's path.
    {TextKey::SavedInFolder, {"In the folder {}", "En la carpeta {}", "Dans le dossier {}", "Na pasta {}", "Im Ordner {}"}},
    {TextKey::ShowFolder, {"Show folder", "Mostrar carpeta", "Afficher le dossier", "Mostrar pasta", "Ordner öffnen"}},
}};

// Evaluated by the compiler only, through the assertion below, so it costs nothing at run time. It
// lets tr index the table directly instead of searching it.
constexpr bool rows_in_key_order() {
  for (std::size_t i = 0; i < TABLE.size(); ++i) {
    // A forgotten row is caught here too: the array's size is fixed by TEXT_KEY_COUNT, so the rows
    // after the gap sit one place too early, and the unfilled last element has key 0, which
    // matches only index 0. For example, without the row for Print, which is key 55, the row for
    // Paper with key 56 would sit at 55 and end the check.
    if (static_cast<std::size_t>(TABLE[i].key) != i) return false;
  }
  return true;
}
// Two swapped rows would otherwise compile and show each other's text in every language.
static_assert(rows_in_key_order(), "every row must sit at the index of its key");
// The number is written out, so adding or removing a text takes a deliberate change here as well
// as in the key list and the table. The last row, ShowFolder, is therefore at index 76.
static_assert(TABLE.size() == 77);
// The messages are consecutive rows in the order of the kinds, so a kind finds its row by a fixed offset.
constexpr bool finding_messages_in_kind_order() {
  // Walks through the kinds by number, which requires that they count up from 0 without gaps to
  // FINDING_KIND_COUNT - 1.
  for (std::size_t kind = 0; kind < FINDING_KIND_COUNT; ++kind) {
    const auto row = static_cast<std::size_t>(finding_message(static_cast<FindingKind>(kind)));
    // MsgFaceFound is at row 39, so kind 0 must lead to row 39, kind 1 to 40 (MsgNoFace) and kind
    // 2 to 41 (MsgSeveralFaces). A kind inserted in the middle needs its text inserted at the same
    // place, or each later finding would show its neighbour's message.
    if (row != static_cast<std::size_t>(TextKey::MsgFaceFound) + kind) return false;
  }
  // The loop proves that each kind has its row, but not that the block of messages ends with the
  // last kind. This compares the lengths: from row 39 to MsgPhotoTooOld at row 52 there are 52 -
  // 39 + 1 = 14 messages, so there must be 14 kinds. A message added between these two without a
  // kind, or a kind added past the last message, fails here.
  return static_cast<std::size_t>(TextKey::MsgPhotoTooOld) - static_cast<std::size_t>(TextKey::MsgFaceFound) + 1 ==
         FINDING_KIND_COUNT;
}
// Keeps the offset rule true at build time, so that code turning a finding into its text needs no
// check of its own.
static_assert(finding_messages_in_kind_order());

// Indexed by Lang. Each language is named in itself and not translated, so that someone who cannot
// read the current interface language still recognises their own.
constexpr std::array<std::string_view, 5> LANG_NAMES{"English", "Español", "Français", "Português (Brasil)",
                                                     "Deutsch"};

// The words spec_label puts in front of a format's country and size. They are whole words without
// an article, because the parts are joined with single spaces and nothing is inflected.
struct LabelWords {
  // This word and visa are kept in the lower case the Romance languages use; spec_label raises the
  // first letter once the word stands at the start of a label.
  std::string_view passport;
  std::string_view visa;
  // Written with its capital already, because the label built from it is returned before the step
  // that raises the first letter.
  std::string_view other_photo;
};

// Indexed by Lang; English never reads its row.
constexpr std::array<LabelWords, 5> LABEL_WORDS{{
    {"passport", "visa", "Other ID photo"},
    {"pasaporte", "visado", "Otra foto de identificación"},
    {"passeport", "visa", "Autre photo d'identité"},
    {"passaporte", "visto", "Outra foto de documento"},
    {"Reisepass", "Visum", "Anderes Ausweisfoto"},
}};

// One country or region as it appears in labels. The name follows the kind word directly, without
// a preposition, as in "Passeport Canada", so it is stored in its bare form.
struct CountryNames {
  // What stands before the first hyphen of a format's id, in lower case. It must be two characters
  // long: country_for_prefix turns away other lengths before it looks at the table, so a longer
  // prefix added here would never be found.
  std::string_view prefix;
  std::array<std::string_view, 5> name;  // indexed by Lang; English unused
};

// The order of the rows does not matter, since they are searched by prefix; with so few, a linear
// search is enough. The English column is left empty because spec_label returns the format's own
// label for English before it gets here. A format whose prefix is missing from this list is still
// usable, but is labelled with other_photo, without a country.
constexpr std::array<CountryNames, 7> COUNTRIES{{
    {"us", {"", "EE. UU.", "États-Unis", "EUA", "USA"}},
    {"ca", {"", "Canadá", "Canada", "Canadá", "Kanada"}},
    {"uk", {"", "Reino Unido", "Royaume-Uni", "Reino Unido", "Vereinigtes Königreich"}},
    {"eu", {"", "UE / Schengen", "UE / Schengen", "UE / Schengen", "EU / Schengen"}},
    {"au", {"", "Australia", "Australie", "Australia", "Australien"}},
    {"jp", {"", "Japón", "Japon", "Japón", "Japan"}},
    {"cn", {"", "China", "Chine", "China", "China"}},
}};

// Only converts and checks nothing: a Lang made from a number outside the enumeration gives an
// index past the arrays. Hence tr, lang_name and spec_label each compare the result with the
// number of columns before they use it.
std::size_t index(Lang lang) { return static_cast<std::size_t>(lang); }

// The pointer leads into the constant table, so it stays valid for the life of the process and
// nobody has to free it. Null means that no row has this prefix, which the caller must test before
// reading a name. The comparison is exact, so "US" does not find "us".
const CountryNames* country_for_prefix(std::string_view prefix) {
  // Also covers an empty prefix, which comes from an empty id or one that starts with a hyphen.
  if (prefix.size() != 2) return nullptr;
  for (const CountryNames& country : COUNTRIES) {
    if (country.prefix == prefix) return &country;
  }
  return nullptr;
}

}  // namespace

// The view points at a string literal in the table, so it may be kept for as long as the program
// runs and no copy is needed. Placeholders are returned as they stand: for SavedInFolder the
// caller gets the braces and has to put the path in itself.
std::string_view tr(Lang lang, TextKey key) {
  const auto row = static_cast<std::size_t>(key);
  // Both numbers are tested before the table is touched, so a key or a language outside its
  // enumeration gives an empty text and not a read past the end. That empty view has a null data
  // pointer, so use it with its size and not as a C string.
  if (row >= TABLE.size() || index(lang) >= 5) return {};
  // For example, ShowFolder in French is row 76, column 2: "Afficher le dossier".
  return TABLE[row].text[index(lang)];
}

// Follows the same rule as tr: a language outside the enumeration gives an empty name, and the
// view needs no copy because it points at a literal.
std::string_view lang_name(Lang lang) { return index(lang) < LANG_NAMES.size() ? LANG_NAMES[index(lang)] : ""; }

// Derives the label from two fields of the format: the id decides the country and the kind, the
// English label supplies the size. A new format of a listed country thus needs no translation of
// its own, as long as its id starts with the country's prefix and a hyphen and its label has the
// size in parentheses at the end. The result is a new string owned by the caller.
std::string spec_label(Lang lang, const PhotoSpec& spec) {
  // English uses the label as written in the format. A language outside the enumeration takes the
  // same way out, which also keeps the array accesses below in range.
  if (lang == Lang::En || index(lang) >= LABEL_WORDS.size()) return std::string(spec.label);
  const LabelWords& words = LABEL_WORDS[index(lang)];

  // The first opening parenthesis marks where the size begins, so the words before it must not
  // contain one: they would be carried over in English along with the size.
  const std::size_t open = spec.label.find('(');
  // The parentheses stay part of the size. From a label such as "Canada visa (35 × 45 mm)" the
  // search gives 12 and this keeps "(35 × 45 mm)". The test for npos is needed because substr
  // throws when its start lies past the end; a label without a parenthesis gives an empty size.
  const std::string_view size = open == std::string_view::npos ? std::string_view{} : spec.label.substr(open);
  // When the id has no hyphen, find returns npos and substr takes the whole id, so an id of just
  // "eu" still finds its row.
  const std::string_view prefix = spec.id.substr(0, spec.id.find('-'));

  const CountryNames* country = country_for_prefix(prefix);
  // Comes before the first use of country, which is null here. The kind in the id is not looked at
  // on this path, so in German every such format reads "Anderes Ausweisfoto" and differs from the
  // others only by its size.
  if (country == nullptr) return std::string(words.other_photo) + " " + std::string(size);
  const std::string_view country_name = country->name[index(lang)];
  // The European label names no kind of document: in French it is "UE / Schengen" and the size.
  // Returning here means that an id starting with "eu" and ending in "visa" gets the same wording
  // as any other European one.
  if (prefix == "eu") return std::string(country_name) + " " + std::string(size);

  // Only the end of the id is compared, so whatever stands between the prefix and "visa" has no
  // effect. Every other ending counts as a passport; a third kind of document for a listed country
  // would need its own word in LabelWords and its own case here, or it would be called a passport.
  const std::string_view kind = spec.id.ends_with("visa") ? words.visa : words.passport;
  // An id of "ca-visa" with the size "(35 × 45 mm)" gives "visado Canadá (35 × 45 mm)" in Spanish
  // at this point and "Visum Kanada (35 × 45 mm)" in German. The next step turns the Spanish one
  // into "Visado Canadá (35 × 45 mm)".
  std::string label = std::string(kind) + " " + std::string(country_name) + " " + std::string(size);
  // German nouns are capitalised already; the Romance kind words start in lower case.
  if (lang != Lang::De && label[0] >= 'a' && label[0] <= 'z') label[0] = static_cast<char>(label[0] - 'a' + 'A');
  // The first letter was raised by plain arithmetic on one byte, which does not depend on the
  // process's locale but covers only a to z. Reading label[0] needs a text that is not empty,
  // which the kind words guarantee. A kind word starting with an accented letter takes more than
  // one byte in UTF-8 and would come out unchanged, so it would have to be stored with its
  // capital.
  return label;
}

}  // namespace tavimoro
