// The word games' lists: one text of words each, filtered as the module loads so that a stray
// entry can never reach a game.

const k_guessText = `
about above actor acute admit adopt adult after again agent agree ahead alarm album alert alike
alive allow alone along alter anger angle angry apart apple apply arena argue arise array aside
audio avoid award aware baker basic basin basis beach began begin below bench berry birth black
blade blame blank blast blaze bleed blend bless blind block blood bloom board boast bonus boost
booth bound brain brand brave bread break breed brick bride brief bring broad broke brown brush
build built bunch burst buyer cabin cable camel canal candy carry catch cause cedar chain chair
chalk charm chart chase cheap check cheek cheer chess chest chief child chill china choir chord
civil claim class clean clear clerk click cliff climb clock close cloth cloud coach coast coral
couch count court cover crack craft crane crash cream creek crest crisp cross crowd crown crumb
crush curve cycle daily dairy dance dealt delay delta dense depth diary dirty dizzy dodge doubt
dough draft drain drama drank dream dress drift drill drink drive drove dwarf eager eagle early
earth eight elbow elder elect empty enemy enjoy enter entry equal error essay event every exact
exist extra fable faint fairy faith false fancy feast fence ferry fever fiber field fifth fifty
fight final flame flash fleet flesh float flock flood floor flour fluid flute focus force forge
forth forty found frame frank fresh front frost fruit funny ghost giant given glass globe glove
grace grade grain grand grant grape graph grasp grass grave great green greet grill gross group
grove guard guess guest guide habit happy heart heavy hedge hello hobby honey honor horse hotel
house human humor hurry ideal image index inner input issue ivory jelly jewel joint jolly judge
juice juicy knife knock known label labor large laser later laugh layer learn least leave legal
lemon level light limit linen liver local lodge logic loose lover lower loyal lucky lunar lunch
magic major maker mango maple march match mayor meant medal media melon mercy merit metal meter
might minor minus mixed model money month moral motor mount mouse mouth movie music naval nerve
never night noble noise north novel nurse ocean offer often olive onion opera orbit order organ
other otter ounce outer owner paint panel paper party pasta patch pause peace peach pearl pedal
penny perch phase phone photo piano piece pilot pitch pixel pizza place plain plane plant plate
plaza plead point polar porch pound power press price pride prime print prize proof proud prove
pulse punch pupil puppy purse queen quest quick quiet quilt quite quote radar radio raise rally
ranch range rapid ratio raven reach react ready realm refer relax relay reply rider ridge right
river roast robin robot rocky rough round route royal rural saint salad sauce scale scare scarf
scene scent scope score scout scrap sense serve seven shade shake shape share shark sharp sheep
sheet shelf shell shift shine shirt shock shoot shore short shout sight silly skill skirt sleep
slice slide slope small smart smile smoke snack snake solar solid solve sorry sound south space
spare spark speak speed spell spend spice spike spine spoon sport spray squad stack staff stage
stair stake stand stare start state steam steel steep stick still stock stone stood store storm
story stove strap straw strip stuck study stuff style sugar suite sunny super sweet swift swing
sword table taste teach teeth tempo thank theme thick thief thing think third three threw throw
thumb tiger tight timer tired title toast today token topic total touch tough towel tower trace
track trade trail train trait treat trend trial tribe trick truck trunk trust truth tulip twice
twist uncle under union unite unity upper upset urban usual value valve vapor vault verse video
visit vital vivid vocal voice voter wagon waste watch water weary weave wheat wheel white whole
width woman world worry worse worst worth wound wrist write wrong wrote yacht yearn yeast yield
young youth zebra
`;

const k_rainText = `
moon star night dusk mist rain snow wind leaf tree home lamp door sofa cake rice bell drum song
ship ruby opal gold wand dawn glow frost cloud storm sleet sunny grass bloom river stone field
house porch attic chair table bread honey lemon pasta toast piano flute banjo cello opera chord
lyric train plane coach hotel route pixel robot cable modem laser orbit comet space earth venus
lunar solar pearl amber topaz jewel crown fairy dwarf giant witch magic spell tower tiara ocean
beach shell sunset breeze meadow forest valley canyon island garden flower willow spruce autumn
winter spring summer window pillow carpet kettle teapot cookie butter cheese noodle muffin
waffle carrot orange cherry violin guitar melody rhythm singer chorus ballad travel ticket
voyage harbor tunnel bridge laptop screen router server plugin signal rocket planet galaxy
nebula meteor crater saturn uranus quasar silver garnet quartz jasper goblin wizard dragon
castle knight prince throne potion raven cinder candle puddle moonlit rainbow glacier volcano
thicket blossom kitchen cottage biscuit pancake popcorn trumpet concert harmony journey airport
compass station printer battery network eclipse jupiter mercury neptune crystal diamond emerald
unicorn kingdom mermaid midnight snowfall sapphire keyboard moonstone quilt mango cosmos tundra
lagoon jungle pastry toffee sonata tablet mobile pebble pepper sprout moonbeam
`;

// The five-letter answers of Word Guess: exactly five letters a to z.
export const guessFilter = (text) => text.split(/\s+/).filter((w) => /^[a-z]{5}$/.test(w));

// The falling words of Type Rain: three to nine letters a to z.
export const rainFilter = (text) => text.split(/\s+/).filter((w) => /^[a-z]{3,9}$/.test(w));

export const guessWords = Object.freeze(guessFilter(k_guessText));
export const rainWords = Object.freeze(rainFilter(k_rainText));
